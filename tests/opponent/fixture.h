#pragma once
#include <cstdint>
#include <memory>

#include "platform/canvas.h"
#include "replay/new_game.h"
#include "parts.h"
#include "replay/rng.h"

namespace corv::test {

// A game as the programs create it, with text drawing off.
inline std::unique_ptr<Game> NewTestGame() {
  NewGameOptions o;
  o.assetsDir = CORVANTA_SOURCE_DIR "/assets";
  return NewGame(o);
}

// Virtual keys.
constexpr int kVkEnter = 13, kVkEsc = 27, kVkSpace = 32, kVkLeft = 37, kVkUp = 38,
              kVkRight = 39, kVkDown = 40, kVkF1 = 112, kVkF3 = 114;

// Paints the 2 x 2 block of the lattice point at offsets (x, y) from the centre spot.
inline void PaintLatticePoint(Canvas& c, int x, int y, Color col) {
  const int X = 320 + x, Y = 224 + y;
  c.SetPixel(X - 1, Y - 1, col);
  c.SetPixel(X - 1, Y, col);
  c.SetPixel(X, Y - 1, col);
  c.SetPixel(X, Y, col);
}

inline void FillRect(Canvas& c, int l, int t, int r, int b, Color col) {
  for (int y = t; y < b; ++y)
    for (int x = l; x < r; ++x) c.SetPixel(x, y, col);
}

}  // namespace corv::test
