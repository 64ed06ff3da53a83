#include "game/game.h"

#include <filesystem>
#include <system_error>

#include "platform/text.h"

namespace corv {

Game::Game(Host host) : host_(std::move(host)) {
  picture_.SetTextRenderer(host_.DrawText ? &ShippedFont() : nullptr);
}

// The current directory first, then the program's own data directories. The first copy found
// is the one used: a broken file there is reported, not skipped. Without any copy, `path` is
// where the current directory would have it, so that the error names a real place.
bool Game::FindDataFile(const char* name, std::string& path) const {
  std::vector<std::string> places{host_.CurrentDir};
  places.insert(places.end(), host_.DataDirs.begin(), host_.DataDirs.end());
  for (const std::string& dir : places) {
    const std::filesystem::path p = std::filesystem::path(dir) / name;
    std::error_code ec;
    if (std::filesystem::exists(p, ec)) {
      path = p.string();
      return true;
    }
  }
  // Path rules of the platform: a directory at the root gives no doubled separator.
  path = (std::filesystem::path(host_.CurrentDir) / name).string();
  return false;
}

bool Game::LoadPicture(const char* name, Bitmap& out, std::string& error) const {
  std::string path;
  if (FindDataFile(name, path)) return LoadBitmapFile(path, out, error);
  error = std::string("Cannot load the picture ") + name + ": file not found (looked in " +
          host_.CurrentDir;
  for (const std::string& dir : host_.DataDirs) error += " " + dir;
  error += ")";
  return false;
}

bool Game::Start() {
  const struct {
    const char* file;
    Bitmap* picture;
  } pictures[] = {{"corv1.bmp", &flags_.Aqua},
                  {"corv2.bmp", &flags_.Lime},
                  {"corv3.bmp", &flags_.Plain},
                  {"corv4.bmp", &flags_.Chosen}};
  for (const auto& p : pictures) {
    std::string error;
    if (!LoadPicture(p.file, *p.picture, error)) {
      if (host_.ShowError) host_.ShowError(error);
      return false;
    }
  }
  MatchState& m = match_;
  m.Resume = ResumePoint::Input;
  m.BlockTestDue = false;
  m.MusicOff = true;
  m.MusicArmed = false;
  m.MenuChoice = 0;
  m.Mode = GameMode::TwoPlayer;
  m.OnTitleScreen = true;
  m.MatchStarted = false;
  ResetMatch();
  ResetRally();
  RunTurnEngine({});
  m.InputBusy = false;
  return true;
}

void Game::Repaint() {
  if (!match_.OnTitleScreen) {
    RedrawKickoffSpotAndMarker();
    // The centre spot's turn mark, always in lime.
    SetPenAndBrush(picture_, clLime);
    DrawTurnMark(picture_, kCentreX, kCentreY);
  }
  if (match_.OnTitleScreen) ShowTitleScreen();
}

}  // namespace corv
