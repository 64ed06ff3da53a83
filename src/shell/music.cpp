#include <filesystem>
#include <string>

#include "platform/music_player.h"
#include "game/game.h"

namespace corv {

namespace {

constexpr const char* kMusicFile = "corvanti.mid";

}  // namespace

// On failure the music ends up off, with one message, instead of leaving the toggle half done:
// keys and clicks must keep working, and a later M simply tries again.
void Game::dfutm94() {
  MusicArmed = 0;
  std::string error;
  MusicPlayer* player = host_.Music;
  if (player == nullptr) {
    error = "no music player is available";
  } else {
    // Path rules of the platform: a start directory at the root gives no doubled separator.
    player->SetFileName((std::filesystem::path(StartDir) / kMusicFile).string());
    if (player->Open(error) && player->Play(error)) return;
    player->Close();
  }
  ReportMusicFailure(error);
}

void Game::OnMusicEnded() {
  if (MusicArmed == 1 && MusicOff == 0) {
    dfutm94();
    if (MusicOff == 1) return;  // the restart failed: the music stays off
  }
  MusicArmed = 1;
}

void Game::MusicToggle() {
  KeyCode = 0;
  MusicOff = MusicOff == 1 ? 0 : 1;
  if (MusicOff == 1) {
    MusicArmed = 0;
    if (host_.Music != nullptr) host_.Music->Close();
    InputBusy = 0;
    return;
  }
  dfutm94();
  InputBusy = 0;
  if (MusicOff == 1) return;  // the start failed
  MusicArmed = 1;
}

// A failed start counts as switching the music off: the same state as after M while playing
// (armed 0), so nothing restarts it until M is pressed again.
void Game::ReportMusicFailure(const std::string& error) {
  if (host_.ShowError) host_.ShowError("Cannot play the music: " + error + ".");
  MusicOff = 1;
  MusicArmed = 0;
  InputBusy = 0;
}

}  // namespace corv
