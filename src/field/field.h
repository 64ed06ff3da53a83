#pragma once
#include <cstdint>

#include "match/match_state.h"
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

Color SideColor(Side side);
void SetPenAndBrush(Canvas& c, Color colour);

// The silver lattice, the blue frame, the posts and the open goal mouths.
void DrawEmptyField(Canvas& c);
// The four corner flags: plain, with the flags of `side` on its own end.
void DrawCornerPictures(Canvas& c, const FlagPictures& flags, Side side);
// Four parallel one-pixel lines from (x0, y0) towards (x1, y1): a band two pixels wide.
void DrawBand(Canvas& c, int x0, int y0, int x1, int y1);
struct ScreenPoint {
  int x, y;
};
// The ball's end of a free kick's band from lattice offset (ballX, ballY) to (landX, landY). A
// diagonal kick starts one pixel beyond the ball, away from the landing point, so that the
// ball's own block is painted too.
ScreenPoint KickBandStart(int ballX, int ballY, int landX, int landY);
// The small disc that shows where a turn ended, in the current pen and brush.
void DrawTurnMark(Canvas& c, int x, int y);
// The 2 x 2 block of pixels that stands for the lattice point at screen pixel (x, y).
void PaintPoint(Canvas& c, int x, int y, Color colour);

}  // namespace corv
