#include "platform/fluid_player.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "platform/midi_file.h"

namespace corv {

std::string SoundFontPath() {
  const char* env = std::getenv("CORVANTA_SOUNDFONT");
  return env != nullptr && env[0] != '\0' ? std::string(env) : std::string(kDefaultSoundFont);
}

FluidPlayer::FluidPlayer(std::function<void()> on_end) : on_end_(std::move(on_end)) {}

FluidPlayer::~FluidPlayer() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (player_ != nullptr) delete_fluid_player(player_);
  if (synth_ != nullptr) delete_fluid_synth(synth_);
  if (settings_ != nullptr) delete_fluid_settings(settings_);
}

bool FluidPlayer::SynthLoaded() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return synth_ != nullptr;
}

// Loads the synthesiser with the soundfont once; a failure leaves nothing behind, so a later
// Open tries again (the soundfont may have been installed meanwhile).
bool FluidPlayer::EnsureSynth(std::string& error) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (synth_ != nullptr) return true;
  }
  const std::string sf = SoundFontPath();
  const char* hint = " (install the package timgm6mb-soundfont, or set CORVANTA_SOUNDFONT to a "
                     "General MIDI .sf2 file)";
  if (!std::ifstream(sf, std::ios::binary)) {
    error = "the General MIDI soundfont " + sf + " is missing" + hint;
    return false;
  }
  if (!fluid_is_soundfont(sf.c_str())) {
    error = "the soundfont " + sf + " is not a SoundFont file" + hint;
    return false;
  }
  QuietFluidSynthLog();
  fluid_settings_t* settings = new_fluid_settings();
  fluid_synth_t* synth = nullptr;
  if (settings != nullptr) {
    fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_settings_setnum(settings, "synth.gain", 0.5);
    // The audio output pulls from one thread; FluidSynth needs no worker threads of its own.
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    synth = new_fluid_synth(settings);
  }
  if (synth == nullptr || fluid_synth_sfload(synth, sf.c_str(), 1) == FLUID_FAILED) {
    if (synth != nullptr) delete_fluid_synth(synth);
    if (settings != nullptr) delete_fluid_settings(settings);
    error = "the soundfont " + sf + " cannot be loaded" + hint;
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  settings_ = settings;
  synth_ = synth;
  return true;
}

// Only an explicit Close reports a broken-off playback. A playback superseded by the next Open is
// not reported: its notification would restart the music again, and that restart's Open would
// report the next one, without end.
void FluidPlayer::DropPlaybackLocked() {
  if (player_ != nullptr) {
    delete_fluid_player(player_);
    player_ = nullptr;
  }
  // Silences every voice and clears the reverb and chorus: a restart begins in silence, like the
  // first start.
  if (synth_ != nullptr) fluid_synth_system_reset(synth_);
}

bool FluidPlayer::Open(std::string& error) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    DropPlaybackLocked();
    playing_ = false;
    open_ = false;
    midi_.clear();
  }
  std::vector<unsigned char> data;
  if (!LoadMidiFile(FileName(), data, error)) return false;
  if (!EnsureSynth(error)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  midi_ = std::move(data);
  open_ = true;
  return true;
}

bool FluidPlayer::Play(std::string& error) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_) {
    error = "no music file is open";
    return false;
  }
  DropPlaybackLocked();
  // The synthesiser works in blocks and may hold the rest of a block rendered before the reset;
  // dropping it lets every playback begin on a block boundary, so each start sounds the same.
  const int block = fluid_synth_get_internal_bufsize(synth_);
  int rest = static_cast<int>((block - frames_rendered_ % block) % block);
  while (rest > 0) {
    float scratch[2 * 64];
    const int n = std::min(rest, 64);
    fluid_synth_write_float(synth_, n, scratch, 0, 2, scratch, 1, 2);
    frames_rendered_ += static_cast<unsigned>(n);
    rest -= n;
  }
  player_ = new_fluid_player(synth_);
  if (player_ == nullptr || fluid_player_add_mem(player_, midi_.data(), midi_.size()) != FLUID_OK ||
      fluid_player_play(player_) != FLUID_OK) {
    DropPlaybackLocked();
    error = "the synthesiser cannot play " + FileName();
    return false;
  }
  playing_ = true;
  return true;
}

void FluidPlayer::Close() {
  bool broken_off = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    broken_off = playing_;
    playing_ = false;
    open_ = false;
    DropPlaybackLocked();
    midi_.clear();
  }
  if (broken_off && on_end_) on_end_();
}

void FluidPlayer::Render(float* stereo, int frames) {
  if (frames <= 0) return;
  bool finished = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (synth_ == nullptr || player_ == nullptr) {
      std::fill(stereo, stereo + 2 * frames, 0.0f);
      return;
    }
    fluid_synth_write_float(synth_, frames, stereo, 0, 2, stereo, 1, 2);
    frames_rendered_ += static_cast<unsigned>(frames);
    // The playback ends with the tune's last tick. FluidSynth's player would go on until every
    // note has died away and then some, which would put a gap of seconds into the loop; the
    // dying notes still sound until the restart.
    if (playing_ && (fluid_player_get_status(player_) == FLUID_PLAYER_DONE ||
                     fluid_player_get_current_tick(player_) >= fluid_player_get_total_ticks(player_))) {
      playing_ = false;
      finished = true;
    }
  }
  if (finished && on_end_) on_end_();
}

bool SilentPlayer::Open(std::string& error) {
  open_ = false;
  std::vector<unsigned char> data;
  if (!LoadMidiFile(FileName(), data, error)) return false;
  open_ = true;
  return true;
}

bool SilentPlayer::Play(std::string& error) {
  if (open_) return true;
  error = "no music file is open";
  return false;
}

}  // namespace corv
