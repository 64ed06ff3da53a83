#pragma once
#include <cstdlib>

#include "opponent/fixture.h"

namespace corv::test {

// One random input for a seeded game in a computer mode, through the window's handlers: mostly
// clicks on the ball's neighbours (so that lime steps get made), cursor keys, Enter and Space,
// now and then a click anywhere, "S", or Esc (after which a mode key starts a new match).
// `advanced` picks the mode chosen on the title screen.
inline void RandomInput(TForm1& f, Rng& rng, bool advanced) {
  if (f.Ended()) return;
  if (f.OnTitleScreen == 1) {
    f.FormKeyDown(advanced ? kVkF3 : kVkF1);
    return;
  }
  const int roll = rng.Below(1000);
  if (roll < 450) {
    const int x = 320 + f.FromX + 16 * (rng.Below(3) - 1) + rng.Below(15) - 7;
    const int y = 224 + f.FromY + 16 * (rng.Below(3) - 1) + rng.Below(15) - 7;
    f.canvas2MouseDown(TForm1::Button::Left, x, y);
  } else if (roll < 650) {
    static constexpr int kArrows[4] = {kVkLeft, kVkUp, kVkRight, kVkDown};
    f.FormKeyDown(kArrows[rng.Below(4)]);
  } else if (roll < 780) {
    f.FormKeyDown(kVkEnter);
  } else if (roll < 960) {
    f.FormKeyDown(kVkSpace);
  } else if (roll < 990) {
    // Anywhere a window can report a press, up to the game's own limits and a bit beyond.
    f.canvas2MouseDown(TForm1::Button::Left, rng.Below(660), rng.Below(500));
  } else if (roll < 998) {
    f.FormKeyDown('S');
  } else {
    f.FormKeyDown(kVkEsc);
  }
}

// Whether Space would hand the move to the computer now.
inline bool ComputerWouldMove(const TForm1& f) {
  if (f.OnTitleScreen == 1 || f.RallyOver == 1 || !f.ComputerMode()) return false;
  return (f.Side == kAqua && f.BallFree == 1) || (f.MoveTally == 0 && f.StepsInTurn == 0);
}

inline std::uint64_t EnvCount(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  return std::strtoull(v, nullptr, 10);
}

}  // namespace corv::test
