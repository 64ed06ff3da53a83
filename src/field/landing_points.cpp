/*
 * Finds where a free kick from the ball can land in eight directions, and marks those points on
 * the picture. Mark stores each ray's end and the four pixels there before painting; UnderAt and
 * Clear work from that store, so they describe the last Mark even if the ball has moved since.
 */
#include "field/landing_points.h"

#include "field/field.h"

namespace corv {

namespace {

using MayStep = bool (*)(std::int32_t x, std::int32_t y);

// By direction, clockwise from up-left.
constexpr MayStep kRayBounds[9] = {
    nullptr,
    [](std::int32_t x, std::int32_t y) { return x > -320 && y > -223; },
    [](std::int32_t, std::int32_t y) { return y > -223; },
    [](std::int32_t x, std::int32_t y) { return x < 319 && y > -223; },
    [](std::int32_t x, std::int32_t) { return x < 319; },
    [](std::int32_t x, std::int32_t y) { return x < 319 && y < 240; },
    [](std::int32_t, std::int32_t y) { return y < 240; },
    [](std::int32_t x, std::int32_t y) { return x > -320 && y < 240; },
    [](std::int32_t x, std::int32_t) { return x > -318; },
};

}  // namespace

// Needs dir from 1 to 8, as slot 0 holds a null pointer. The test looks at the current offset, not
// the next: going up, y = -208 may still step to -224, where the ray ends.
bool RayMayStep(int dir, std::int32_t x, std::int32_t y) { return kRayBounds[dir](x, y); }

void LandingPoints::Mark(Canvas& c, std::int32_t ballX, std::int32_t ballY) {
  for (int d = 1; d <= 8; ++d) {
    const int dx = 16 * kRayCol[d], dy = 16 * kRayRow[d];
    std::int32_t x = ballX, y = ballY;
    int steps = 0;
    // Only the blue border stops a ray: lines, used points and marks are flown over. The probe
    // ahead is the lower right pixel of the next point.
    while (c.Pixel(kCentreX + x + dx, kCentreY + y + dy) != clBlue && RayMayStep(d, x, y) &&
           steps < 6) {
      ++steps;
      x += dx;
      y += dy;
    }
    const int px = kCentreX + x, py = kCentreY + y;
    under_[d] = {c.Pixel(px - 1, py - 1), c.Pixel(px - 1, py), c.Pixel(px, py - 1), c.Pixel(px, py)};
    endX_[d] = x;
    endY_[d] = y;
    // A ray blocked at once paints nothing, which keeps the ball's own block readable.
    if (x != ballX || y != ballY) PaintPoint(c, px, py, clFuchsia);
  }
}

bool LandingPoints::UnderAt(int x, int y, Color& out) const {
  for (int d = 1; d <= 8; ++d) {
    const int px = kCentreX + endX_[d], py = kCentreY + endY_[d];
    if (x < px - 1 || x > px || y < py - 1 || y > py) continue;
    // The block's pixels in Mark's order: (-1, -1), (-1, 0), (0, -1), (0, 0).
    out = under_[d][(x - (px - 1)) * 2 + (y - (py - 1))];
    return true;
  }
  return false;
}

// Call it only after a Mark: before one, the ends are all (0, 0) and the stored colours are
// defaults, which would land on the centre spot.
void LandingPoints::Clear(Canvas& c) const {
  for (int d = 1; d <= 8; ++d) {
    const int px = kCentreX + endX_[d], py = kCentreY + endY_[d];
    c.SetPixel(px - 1, py - 1, under_[d][0]);
    c.SetPixel(px - 1, py, under_[d][1]);
    c.SetPixel(px, py - 1, under_[d][2]);
    c.SetPixel(px, py, under_[d][3]);
  }
}

}  // namespace corv
