#pragma once
#include <array>

#include "platform/canvas.h"

namespace corv {

// The red ball marker and the 32 pixels it covers.
class BallMarker {
 public:
  void SaveUnder(const Canvas& c, int x, int y);
  void RestoreUnder(Canvas& c, int x, int y) const;
  void Draw(Canvas& c, int x, int y) const;
  // What was under slot `slot` when last saved; slots 0 to 3 are the point's own block.
  Color Under(int slot) const { return under_[slot]; }

 private:
  std::array<Color, 32> under_{};
};

}  // namespace corv
