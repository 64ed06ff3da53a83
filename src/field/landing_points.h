#pragma once
#include <array>
#include <cstdint>

#include "platform/canvas.h"

namespace corv {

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

 private:
  // Indexed by direction 1..8 (slot 0 unused).
  std::array<std::int32_t, 9> endX_{}, endY_{};
  std::array<std::array<Color, 4>, 9> under_{};
};

}  // namespace corv
