#pragma once
#include <cstdint>
#include <memory>

namespace corv {

class MusicPlayer;

// The desktop music player: renders the tune and plays it through SDL audio. The end of a
// playback is announced by pushing an SDL event of type `notify_event` (from any thread), which
// the main loop turns into the game's notification on the window's thread.
std::unique_ptr<MusicPlayer> CreateDesktopMusicPlayer(std::uint32_t notify_event);

}  // namespace corv
