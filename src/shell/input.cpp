#include <array>

#include "game/game.h"
#include "shell/menu.h"

namespace corv {

namespace {

struct KeyEntry {
  int virtual_key;
  std::uint8_t command;
};

// Virtual keys the game knows and the command codes they give.
constexpr std::array<KeyEntry, 12> kKeyTable = {{
    {13, kCmdEnter}, {27, kCmdEsc}, {32, kCmdSpace}, {37, kCmdLeft}, {38, kCmdUp},
    {39, kCmdRight}, {40, kCmdDown}, {83, kCmdS}, {112, kCmdF1}, {113, kCmdF2},
    {114, kCmdF3}, {77, kCmdMusic},
}};

const MenuFrame* FrameOfKey(std::uint8_t code) {
  for (const MenuFrame& f : kMenuFrames)
    if (f.key == code) return &f;
  return nullptr;
}

}  // namespace

void Game::OnKey(int key) {
  MatchState& m = match_;
  if (ended_ || m.InputBusy == 1) return;
  m.InputBusy = 1;
  const KeyEntry* entry = nullptr;
  for (const KeyEntry& e : kKeyTable)
    if (e.virtual_key == key) entry = &e;
  if (entry == nullptr) {
    m.InputBusy = 0;
    return;
  }
  m.KeyCode = entry->command;
  if (m.KeyCode == kCmdMusic) {
    ToggleMusic();
    return;
  }
  if (m.KeyCode == kCmdEsc) {
    if (BackToTitleOrQuit()) m.InputBusy = 0;
    return;
  }
  const MenuFrame* frame = FrameOfKey(m.KeyCode);
  if ((m.OnTitleScreen == 1 && frame != nullptr) || m.RallyOver == 1) {
    // On the title screen a mode key starts a match; after a goal any game key starts the
    // next rally of the same match.
    m.KeyCode = 0;
    if (m.RallyOver != 1) {
      m.Mode = frame->mode;
      m.MenuChoice = frame->choice;
    }
    StartRally();
    return;
  }
  if (m.OnTitleScreen == 1) {
    m.InputBusy = 0;
    return;
  }
  RunTurnEngine({EngineInput::Kind::Key});
  m.InputBusy = 0;
}

void Game::OnMouseDown(MouseButton button, int x, int y) {
  MatchState& m = match_;
  if (ended_ || button == MouseButton::Right) return;  // the right button acts on release
  if (x > 642 || y > 482) return;
  if (m.InputBusy == 1) return;
  m.InputBusy = 1;
  if (m.OnTitleScreen == 1 || m.RallyOver == 1) {
    if (m.RallyOver != 1) {
      m.KeyCode = 0;
      for (const MenuFrame& f : kMenuFrames) {
        if (m.KeyCode == 0 && x > f.left && x < f.right && y > kMenuTop && y < kMenuBottom) {
          m.KeyCode = f.key;
          m.Mode = f.mode;
          m.MenuChoice = f.choice;
        }
      }
      if (m.KeyCode == 0) {
        m.InputBusy = 0;
        return;
      }
    }
    m.KeyCode = 0;
    StartRally();
    return;
  }
  RunTurnEngine({EngineInput::Kind::Click, x, y});
  m.InputBusy = 0;
}

void Game::OnMouseUp(MouseButton button, int, int) {
  if (ended_ || button != MouseButton::Right) return;
  BackToTitleOrQuit();
}

// Esc and the right button: from a match back to the title screen (the match ends), from the
// title screen out of the game. True when the title screen is up.
bool Game::BackToTitleOrQuit() {
  if (match_.OnTitleScreen == 0) {
    ShowTitleScreen();
    match_.OnTitleScreen = 1;
    return true;
  }
  ended_ = true;
  return false;
}

void Game::StartRally() {
  MatchState& m = match_;
  // The outline of this fill takes whatever pen is current; the field covers it completely.
  picture_.BrushColor = clBlack;
  picture_.Rectangle(0, 0, 641, 481);
  DrawEmptyField(picture_);
  if (m.MatchStarted == 0 || m.RallyOver != 1) ResetMatch();
  ResetRally();
  RunTurnEngine({});
  m.OnTitleScreen = 0;
  SetPenAndBrush(picture_, SideColor(m.Side));
  // The kickoff spot marks the centre point as used and covers the marker area there.
  picture_.Ellipse(316, 220, 324, 228);
  SaveUnderMarker();
  DrawMarker();
  m.InputBusy = 0;
}

}  // namespace corv
