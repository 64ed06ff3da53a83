#include "game/game.h"

#include <filesystem>
#include <system_error>

#include "platform/text.h"

namespace corv {

namespace {

constexpr const char* kPictureFiles[4] = {"corv1.bmp", "corv2.bmp", "corv3.bmp", "corv4.bmp"};

}  // namespace

// The current directory first, then the program's own data directories. The first copy found
// is the one used: a broken file there is reported, not skipped.
bool Game::LoadPicture(const char* name, Bitmap& out, std::string& error) const {
  std::vector<std::string> places{host_.CurrentDir};
  places.insert(places.end(), host_.DataDirs.begin(), host_.DataDirs.end());
  for (const std::string& dir : places) {
    const std::filesystem::path p = std::filesystem::path(dir) / name;
    std::error_code ec;
    if (std::filesystem::exists(p, ec)) return LoadBitmapFile(p.string(), out, error);
  }
  error = std::string("Cannot load the picture ") + name + ": file not found (looked in";
  for (const std::string& dir : places) error += " " + dir;
  error += ")";
  return false;
}

Game::Game(Host host) : host_(std::move(host)) {
  picture.SetTextRenderer(host_.DrawText ? &ShippedFont() : nullptr);
}

bool Game::Start() {
  Bitmap* targets[4] = {&AquaFlagBmp, &LimeFlagBmp, &PlainFlagBmp, &ChosenBmp};
  for (int i = 0; i < 4; ++i) {
    std::string error;
    if (!LoadPicture(kPictureFiles[i], *targets[i], error)) {
      if (host_.ShowError) host_.ShowError(error);
      return false;
    }
  }
  StartDir = host_.CurrentDir;
  // The computer's grids start empty (value-initialised with the window).
  ResumeLabel = Label::Zero;
  BlockTestDue = 0;
  MusicOff = 1;
  MusicArmed = 0;
  MenuChoice = 0;
  MouseCall = 0;
  KeyCall = 0;
  GameMode = kTwoPlayer;
  OnTitleScreen = 1;
  MatchStarted = 0;
  dd04();
  dd05();
  dfutm4();
  InputBusy = 0;
  return true;
}

void Game::Repaint() {
  if (OnTitleScreen == 0) {
    dd07();
    SetPenAndBrush(clLime);
    picture.Ellipse(319, 223, 321, 225);
    picture.Ellipse(318, 222, 322, 226);
    picture.Ellipse(317, 221, 323, 227);
  }
  if (OnTitleScreen == 1) dd01();
}

}  // namespace corv
