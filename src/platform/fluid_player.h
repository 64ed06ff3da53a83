#pragma once
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "platform/music_player.h"

struct _fluid_hashtable_t;
struct _fluid_synth_t;
struct _fluid_player_t;

namespace corv {

// Where the General MIDI soundfont is looked for: CORVANTA_SOUNDFONT when set, else where
// Debian's timgm6mb-soundfont puts it.
std::string SoundFontPath();
constexpr const char* kDefaultSoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";

// Plays a MIDI file with FluidSynth. It makes no sound of its own: the audio output pulls the
// samples with Render (from its own thread). The synthesiser and the soundfont are loaded at the
// first Open, so a game that never plays music never pays for them.
class FluidPlayer : public MusicPlayer {
 public:
  static constexpr int kSampleRate = 44100;

  // `on_end` is called once at the end of each playback: when it finishes (from the thread that
  // calls Render) or when Close breaks it off (from the caller of Close). It must not call back
  // into the player.
  explicit FluidPlayer(std::function<void()> on_end);
  ~FluidPlayer() override;
  FluidPlayer(const FluidPlayer&) = delete;
  FluidPlayer& operator=(const FluidPlayer&) = delete;

  bool Open(std::string& error) override;
  bool Play(std::string& error) override;
  void Close() override;

  // Fills `frames` interleaved stereo frames (left, right) at kSampleRate; silence when nothing
  // plays.
  void Render(float* stereo, int frames);

  // True once the synthesiser and the soundfont are in memory.
  bool SynthLoaded() const;

 private:
  bool EnsureSynth(std::string& error);
  void DropPlaybackLocked();

  std::function<void()> on_end_;
  mutable std::mutex mutex_;  // the audio thread renders while the window's thread opens/closes
  _fluid_hashtable_t* settings_ = nullptr;
  _fluid_synth_t* synth_ = nullptr;
  _fluid_player_t* player_ = nullptr;
  std::vector<unsigned char> midi_;
  bool open_ = false;
  bool playing_ = false;
  unsigned frames_rendered_ = 0;  // by the synthesiser, counted modulo its block size  // a playback has started and its end has not been reported yet
};

// A player that never makes a sound, for runs without audio (the replay driver, tests). Open
// fails exactly when the audible player's would because of the file; the end of a playback is
// never reported by itself, the host delivers it.
class SilentPlayer : public MusicPlayer {
 public:
  bool Open(std::string& error) override;
  bool Play(std::string& error) override;
  void Close() override { open_ = false; }

 private:
  bool open_ = false;
};

}  // namespace corv
