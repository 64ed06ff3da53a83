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
  // What was under picture pixel (x, y) when the marker at (markerX, markerY) was saved; false
  // when the marker does not cover that pixel.
  bool UnderAt(int markerX, int markerY, int x, int y, Color& out) const;

 private:
  std::array<Color, 32> under_{};
};

}  // namespace corv
