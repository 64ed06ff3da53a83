#include "shell/form.h"

namespace corv {

namespace {
// Offsets from the ball's point (px, py) of the 32 pixels under the marker, by slot. Slots 0 to 3
// are the point block; the marker leaves 0 and 1 unpainted so the point's colour stays readable.
constexpr std::array<std::array<int, 2>, 32> kMarkerSlots = {{
    {0, 0},   {-1, 0},  {0, -1},  {-1, -1}, {-2, 0},  {-2, -1}, {1, 0},   {1, -1},
    {-2, -2}, {-1, -2}, {0, -2},  {1, -2},  {-2, 1},  {-1, 1},  {0, 1},   {1, 1},
    {-2, -3}, {-1, -3}, {0, -3},  {1, -3},  {-2, 2},  {-1, 2},  {0, 2},   {1, 2},
    {-3, -2}, {-3, -1}, {-3, 0},  {-3, 1},  {2, -2},  {2, -1},  {2, 0},   {2, 1},
}};
}  // namespace

void TForm1::dfutm84() {
  const int px = 320 + BallX, py = 224 + BallY;
  switch (MarkerOp) {
    case 0:
      for (int s = 0; s < 32; ++s)
        MarkerUnder[s] = canvas2.Pixel(px + kMarkerSlots[s][0], py + kMarkerSlots[s][1]);
      break;
    case 1:
      for (int s = 0; s < 32; ++s)
        canvas2.SetPixel(px + kMarkerSlots[s][0], py + kMarkerSlots[s][1], MarkerUnder[s]);
      break;
    case 3:
      for (int s = 2; s < 32; ++s)
        canvas2.SetPixel(px + kMarkerSlots[s][0], py + kMarkerSlots[s][1], clRed);
      break;
    default:
      break;
  }
}

void TForm1::Marker(std::uint8_t op) {
  MarkerOp = op;
  dfutm84();
}

void TForm1::dd07() {
  SetPenAndBrush(clLime);
  if (MoveTally == 0) canvas2.Ellipse(316, 220, 324, 228);
  Marker(1);
  Marker(3);
}

}  // namespace corv
