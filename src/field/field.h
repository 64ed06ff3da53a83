#pragma once
#include <array>
#include <cstdint>

#include "platform/bitmap.h"
#include "platform/canvas.h"

namespace corv {

// The small pictures loaded at start: the corner flags of each side, the plain flag and the mark
// of the chosen mode on the title screen.
struct FlagPictures {
  Bitmap Aqua, Lime, Plain, Chosen;
};

// The centre spot, where every rally starts, and the pixel of a lattice offset.
constexpr int kCentreX = 320;
constexpr int kCentreY = 224;

Color SideColor(std::uint8_t side);
void SetPenAndBrush(Canvas& c, Color colour);

// The silver lattice, the blue frame, the posts and the open goal mouths.
void DrawEmptyField(Canvas& c);
// The four corner flags: plain, with the flags of `side` on its own end.
void DrawCornerPictures(Canvas& c, const FlagPictures& flags, std::uint8_t side);
// Four parallel one-pixel lines from (x0, y0) towards (x1, y1): a band two pixels wide.
void DrawBand(Canvas& c, int x0, int y0, int x1, int y1);
// The small disc that shows where a turn ended, in the current pen and brush.
void DrawTurnMark(Canvas& c, int x, int y);
// The 2 x 2 block of pixels that stands for the lattice point at screen pixel (x, y).
void PaintPoint(Canvas& c, int x, int y, Color colour);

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
