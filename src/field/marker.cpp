#include "field/marker.h"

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

void BallMarker::SaveUnder(const Canvas& c, int x, int y) {
  for (int s = 0; s < 32; ++s) under_[s] = c.Pixel(x + kMarkerSlots[s][0], y + kMarkerSlots[s][1]);
}

void BallMarker::RestoreUnder(Canvas& c, int x, int y) const {
  for (int s = 0; s < 32; ++s) c.SetPixel(x + kMarkerSlots[s][0], y + kMarkerSlots[s][1], under_[s]);
}

bool BallMarker::UnderAt(int markerX, int markerY, int x, int y, Color& out) const {
  for (int s = 0; s < 32; ++s) {
    if (markerX + kMarkerSlots[s][0] == x && markerY + kMarkerSlots[s][1] == y) {
      out = under_[s];
      return true;
    }
  }
  return false;
}

void BallMarker::Draw(Canvas& c, int x, int y) const {
  for (int s = 2; s < 32; ++s) c.SetPixel(x + kMarkerSlots[s][0], y + kMarkerSlots[s][1], clRed);
}

}  // namespace corv
