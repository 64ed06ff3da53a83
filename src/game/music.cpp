#include <string>

#include "game/game.h"
#include "platform/music_player.h"

namespace corv {

namespace {

constexpr const char* kMusicFile = "corvanti.mid";

}  // namespace

// On failure the music ends up off, with one message, instead of leaving the toggle half done:
// keys and clicks must keep working, and a later M simply tries again.
void Game::StartMusic() {
  match_.MusicArmed = false;
  std::string error;
  MusicPlayer* player = host_.Music;
  if (player == nullptr) {
    error = "no music player is available";
  } else {
    // The tune is looked up where the pictures are; a missing one is reported as missing from
    // the start directory.
    std::string path;
    FindDataFile(kMusicFile, path);
    player->SetFileName(path);
    if (player->Open(error) && player->Play(error)) return;
    player->Close();
  }
  ReportMusicFailure(error);
}

void Game::OnMusicEnded() {
  MatchState& m = match_;
  if (m.MusicArmed && !m.MusicOff) {
    StartMusic();
    if (m.MusicOff) return;  // the restart failed: the music stays off
  }
  m.MusicArmed = true;
}

void Game::ToggleMusic() {
  MatchState& m = match_;
  m.KeyCode = 0;
  m.MusicOff = !m.MusicOff;
  if (m.MusicOff) {
    m.MusicArmed = false;
    if (host_.Music != nullptr) host_.Music->Close();
    return;
  }
  StartMusic();
  if (m.MusicOff) return;  // the start failed
  m.MusicArmed = true;
}

// A failed start counts as switching the music off: the same state as after M while playing
// (armed false), so nothing restarts it until M is pressed again.
void Game::ReportMusicFailure(const std::string& error) {
  if (host_.ShowError) host_.ShowError("Cannot play the music: " + error + ".");
  match_.MusicOff = true;
  match_.MusicArmed = false;
}

}  // namespace corv
