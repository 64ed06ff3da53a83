#include "game/game.h"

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

void Game::dfutm84() {
  const int px = 320 + BallX, py = 224 + BallY;
  switch (MarkerOp) {
    case 0:
      for (int s = 0; s < 32; ++s)
        MarkerUnder[s] = picture.Pixel(px + kMarkerSlots[s][0], py + kMarkerSlots[s][1]);
      break;
    case 1:
      for (int s = 0; s < 32; ++s)
        picture.SetPixel(px + kMarkerSlots[s][0], py + kMarkerSlots[s][1], MarkerUnder[s]);
      break;
    case 3:
      for (int s = 2; s < 32; ++s)
        picture.SetPixel(px + kMarkerSlots[s][0], py + kMarkerSlots[s][1], clRed);
      break;
    default:
      break;
  }
}

void Game::Marker(std::uint8_t op) {
  MarkerOp = op;
  dfutm84();
}

void Game::dd07() {
  SetPenAndBrush(clLime);
  if (MoveTally == 0) picture.Ellipse(316, 220, 324, 228);
  Marker(1);
  Marker(3);
}

}  // namespace corv
