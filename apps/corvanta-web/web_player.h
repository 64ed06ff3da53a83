#pragma once
#include <string>
#include <vector>

#include "platform/music_player.h"

namespace corv {

// The page's music player. Whether a tune opens is decided by the core's MIDI file check, so
// Open fails on exactly the files where the desktop's would; the sound itself is made by the
// page's script (FluidSynth compiled to WebAssembly, on a Web Audio node), which reports the end
// of each playback to the game as an ordinary event.
//
// A silent player (for replays) checks the tune the same way and never makes a sound; the end
// of a playback then comes only from the script.
class WebPlayer : public MusicPlayer {
 public:
  explicit WebPlayer(bool audible) : audible_(audible) {}

  bool Open(std::string& error) override;
  bool Play(std::string& error) override;
  void Close() override;

 private:
  bool audible_;
  bool open_ = false;
  std::vector<unsigned char> midi_;
};

}  // namespace corv
