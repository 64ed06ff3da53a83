// Placeholder until the music player lands: without a player the game simply has no music.
#include "audio.h"

#include "platform/media_player.h"

namespace corv {

std::unique_ptr<MediaPlayer> CreateDesktopMediaPlayer(std::uint32_t /*notify_event*/) {
  return nullptr;
}

}  // namespace corv
