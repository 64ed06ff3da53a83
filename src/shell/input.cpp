#include <array>

#include "game/game.h"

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

struct MenuZone {
  int x1, x2;  // strict bounds: the white frames lie on them
  std::uint8_t code;
  std::uint8_t choice;
};

constexpr std::array<MenuZone, 3> kMenuZones = {{
    {65, 215, kCmdF1, 1}, {225, 390, kCmdF2, 2}, {400, 565, kCmdF3, 3}}};

bool IsModeKey(std::uint8_t code) { return code == kCmdF1 || code == kCmdF2 || code == kCmdF3; }

}  // namespace

void Game::OnKey(int key) {
  if (ended_ || InputBusy == 1) return;
  InputBusy = 1;
  const KeyEntry* entry = nullptr;
  for (const KeyEntry& e : kKeyTable)
    if (e.virtual_key == key) entry = &e;
  if (entry == nullptr) {
    InputBusy = 0;
    return;
  }
  KeyCode = entry->command;
  if (KeyCode == kCmdMusic) {
    MusicToggle();
    return;
  }
  if (KeyCode == kCmdEsc) {
    if (OnTitleScreen == 0) {
      dd01();
      OnTitleScreen = 1;
      InputBusy = 0;
    } else {
      ended_ = true;
    }
    return;
  }
  if ((OnTitleScreen == 1 && IsModeKey(KeyCode)) || RallyOver == 1) {
    const std::uint8_t code = KeyCode;
    KeyCode = 0;
    if (RallyOver != 1) {
      GameMode = static_cast<char>(code);
      MenuChoice = static_cast<std::uint8_t>(code - kCmdF1 + 1);
    }
    StartRally();
    return;
  }
  if (OnTitleScreen == 1) {
    InputBusy = 0;
    return;
  }
  KeyCall = 1;
  dfutm4();
  KeyCall = 0;
  InputBusy = 0;
}

void Game::OnMouseDown(MouseButton button, int x, int y) {
  if (ended_ || button == MouseButton::Right) return;  // the right button acts on release
  ClickX = x;
  ClickY = y;
  if (x > 642 || y > 482) return;
  if (InputBusy == 1) return;
  InputBusy = 1;
  if (OnTitleScreen == 1 || RallyOver == 1) {
    if (RallyOver != 1) {
      KeyCode = 0;
      for (const MenuZone& z : kMenuZones) {
        if (KeyCode == 0 && x > z.x1 && x < z.x2 && y > 195 && y < 295) {
          KeyCode = z.code;
          GameMode = static_cast<char>(z.code);
          MenuChoice = z.choice;
        }
      }
      if (KeyCode == 0) {
        InputBusy = 0;
        return;
      }
    }
    KeyCode = 0;
    StartRally();
    return;
  }
  MouseCall = 1;
  dfutm4();
  MouseCall = 0;
  InputBusy = 0;
}

void Game::OnMouseUp(MouseButton button, int, int) {
  if (ended_ || button != MouseButton::Right) return;
  if (OnTitleScreen == 0) {
    dd01();
    OnTitleScreen = 1;
  } else {
    ended_ = true;
  }
}

void Game::StartRally() {
  // The outline of this fill takes whatever pen is current; the field covers it completely.
  picture.BrushColor = clBlack;
  picture.Rectangle(0, 0, 641, 481);
  dd02();
  if (MatchStarted == 0 || RallyOver != 1) dd04();
  dd05();
  MouseCall = 0;
  KeyCall = 0;
  dfutm4();
  OnTitleScreen = 0;
  SetPenAndBrush(Side == kAqua ? clAqua : clLime);
  // The kickoff spot marks the centre point as used and covers the marker area there.
  picture.Ellipse(316, 220, 324, 228);
  Marker(0);
  Marker(3);
  InputBusy = 0;
}

}  // namespace corv
