#pragma once
#include <cstdint>
#include <memory>

#include "platform/canvas.h"
#include "game/game.h"

namespace corv::test {

// A window as the programs create it, with text drawing off.
inline std::unique_ptr<Game> NewForm() {
  Host h;
  h.CurrentDir = CORVANTA_SOURCE_DIR "/assets";
  auto f = std::make_unique<Game>(h);
  f->picture.SetTextRenderer(nullptr);
  f->Start();
  f->Repaint();
  return f;
}

// Virtual keys.
constexpr int kVkEnter = 13, kVkEsc = 27, kVkSpace = 32, kVkLeft = 37, kVkUp = 38,
              kVkRight = 39, kVkDown = 40, kVkF1 = 112, kVkF3 = 114;

// Small deterministic generator (splitmix64).
struct Rng {
  std::uint64_t s;
  explicit Rng(std::uint64_t seed) : s(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }
};

// Paints the 2 x 2 block of the lattice point at offsets (x, y) from the centre spot.
inline void PaintPoint(Canvas& c, int x, int y, Color col) {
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
