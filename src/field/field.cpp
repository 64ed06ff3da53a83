/*
 * Paints the field, flags, kick bands and marks straight onto a canvas, keeping no state beyond
 * the canvas's pen and brush. The picture is also data: the ray code reads its pixels back and
 * stops at blue, so colours and drawing order here shape play. DrawBand and DrawTurnMark take no
 * colour, so the pen and brush must be set before them.
 */
#include "field/field.h"


namespace corv {

// Any side other than Aqua gives lime.
Color SideColor(Side side) { return side == Side::Aqua ? clAqua : clLime; }

void SetPenAndBrush(Canvas& c, Color colour) {
  c.PenColor = colour;
  c.BrushColor = colour;
}

void DrawEmptyField(Canvas& c) {
  // The crossings are the lattice points: i = 20 and j = 14 paint columns 319 and 320 and rows 223
  // and 224, the block of the centre spot (320, 224).
  c.PenColor = clSilver;
  // Grid lines are two pixels wide: columns 16i - 1 and 16i, rows 16j - 1 and 16j.
  for (int i = 1; i <= 42; ++i) {
    c.MoveTo(16 * i, 0);
    c.LineTo(16 * i, 481);
  }
  for (int i = 1; i <= 42; ++i) {
    c.MoveTo(16 * i - 1, 0);
    c.LineTo(16 * i - 1, 481);
  }
  for (int j = 1; j <= 30; ++j) {
    c.MoveTo(0, 16 * j);
    c.LineTo(641, 16 * j);
  }
  for (int j = 1; j <= 30; ++j) {
    c.MoveTo(0, 16 * j - 1);
    c.LineTo(641, 16 * j - 1);
  }

  c.PenColor = clBlue;
  c.MoveTo(0, 0);
  c.LineTo(640, 0);
  c.LineTo(640, 480);
  c.MoveTo(640, 479);
  c.LineTo(0, 479);
  c.LineTo(0, 0);
  c.MoveTo(1, 1);
  c.LineTo(639, 1);
  c.LineTo(639, 479);
  c.MoveTo(640, 478);
  c.LineTo(1, 478);
  c.LineTo(1, 1);

  // Posts: blue discs outlined in the colour of the side that owns the goal.
  c.PenColor = clAqua;
  c.BrushColor = clBlue;
  c.Ellipse(-2, 173, 5, 180);
  c.Ellipse(-1, 174, 4, 179);
  c.Ellipse(-2, 285, 5, 292);
  c.Ellipse(-1, 286, 4, 291);
  c.PenColor = clLime;
  c.Ellipse(636, 173, 643, 180);
  c.Ellipse(637, 174, 642, 179);
  c.Ellipse(636, 285, 643, 292);
  c.Ellipse(637, 286, 642, 291);

  // The goal mouths are open between the posts.
  c.PenColor = clSilver;
  // Drawn after the frame, because this silver must replace its blue in the two outer columns at
  // each end. It opens lattice rows 192 to 272, offsets -32 to 48, to rays.
  c.MoveTo(0, 180);
  c.LineTo(0, 285);
  c.MoveTo(1, 180);
  c.LineTo(1, 285);
  c.MoveTo(640, 180);
  c.LineTo(640, 285);
  c.MoveTo(639, 180);
  c.LineTo(639, 285);
}

void DrawCornerPictures(Canvas& c, const FlagPictures& flags, Side side) {
  // Plain flags go down first to cover the coloured pair of an earlier call.
  c.Draw(626, 3, flags.Plain);
  c.Draw(626, 466, flags.Plain);
  c.Draw(3, 3, flags.Plain);
  c.Draw(3, 466, flags.Plain);
  if (side == Side::Lime) {
    c.Draw(626, 3, flags.Lime);
    c.Draw(626, 466, flags.Lime);
  } else if (side == Side::Aqua) {
    c.Draw(3, 3, flags.Aqua);
    c.Draw(3, 466, flags.Aqua);
  }
}

// The lines run towards (x1, y1) and shifted up, left and diagonally by one.
void DrawBand(Canvas& c, int x0, int y0, int x1, int y1) {
  // The four starts are the same four pixels that PaintPoint fills for (x0, y0).
  c.MoveTo(x0, y0);
  c.LineTo(x1, y1);
  c.MoveTo(x0 - 1, y0 - 1);
  c.LineTo(x1 - 1, y1 - 1);
  c.MoveTo(x0, y0 - 1);
  c.LineTo(x1, y1 - 1);
  c.MoveTo(x0 - 1, y0);
  c.LineTo(x1 - 1, y1);
}

void DrawTurnMark(Canvas& c, int x, int y) {
  c.Ellipse(x - 1, y - 1, x + 1, y + 1);
  c.Ellipse(x - 2, y - 2, x + 2, y + 2);
  c.Ellipse(x - 3, y - 3, x + 3, y + 3);
}

void PaintPoint(Canvas& c, int x, int y, Color colour) {
  c.SetPixel(x - 1, y - 1, colour);
  c.SetPixel(x - 1, y, colour);
  c.SetPixel(x, y - 1, colour);
  c.SetPixel(x, y, colour);
}

ScreenPoint KickBandStart(int ballX, int ballY, int landX, int landY) {
  ScreenPoint p{kCentreX + ballX, kCentreY + ballY};
  // A kick from (0, 0) to (96, -96) starts at (319, 225), while a straight one to (96, 0) keeps
  // (320, 224).
  if (landX != ballX && landY != ballY) {
    p.x += landX > ballX ? -1 : 1;
    p.y += landY > ballY ? -1 : 1;
  }
  return p;
}

}  // namespace corv
