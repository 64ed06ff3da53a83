#pragma once
#include <array>
#include <cstdint>

#include "platform/canvas.h"

namespace corv {

// Directions of a free kick's rays, 1..8 clockwise from up-left, as lattice steps.
constexpr std::array<int, 9> kRayCol = {0, -1, 0, 1, 1, 1, 0, -1, -1};
constexpr std::array<int, 9> kRayRow = {0, -1, -1, -1, 0, 1, 1, 1, 0};
// Whether the ray of direction `dir` may go on from offsets (x, y) as far as the field's bounds
// go; the blue border ahead stops it too.
bool RayMayStep(int dir, std::int32_t x, std::int32_t y);

// The fuchsia marks that show where a person's free kick may land: one at the end of each of the
// eight rays from the ball, with what they covered so that they can be taken away again.
class LandingPoints {
 public:
  // Marks the end of every ray from the ball at offsets (ballX, ballY).
  void Mark(Canvas& c, std::int32_t ballX, std::int32_t ballY);
  // Puts back what the marks of the last Mark covered.
  void Clear(Canvas& c) const;

  // Where the ray of direction 1..8 (clockwise from up-left) ended, as an offset.
  std::int32_t EndX(int dir) const { return endX_[dir]; }
  std::int32_t EndY(int dir) const { return endY_[dir]; }
  // What a mark covers at picture pixel (x, y); false where no mark of the last Mark lies.
  bool UnderAt(int x, int y, Color& out) const;

 private:
  // Indexed by direction 1..8 (slot 0 unused).
  std::array<std::int32_t, 9> endX_{}, endY_{};
  std::array<std::array<Color, 4>, 9> under_{};
};

}  // namespace corv
