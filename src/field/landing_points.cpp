#include "field/landing_points.h"

#include "field/field.h"

namespace corv {

namespace {

struct RayRule {
  int dx, dy;
  bool (*may_step)(std::int32_t x, std::int32_t y);
};

// Directions clockwise from up-left. The probe ahead is the lower right pixel of the next point.
constexpr RayRule kRays[9] = {
    {0, 0, nullptr},
    {-16, -16, [](std::int32_t x, std::int32_t y) { return x > -320 && y > -223; }},
    {0, -16, [](std::int32_t, std::int32_t y) { return y > -223; }},
    {16, -16, [](std::int32_t x, std::int32_t y) { return x < 319 && y > -223; }},
    {16, 0, [](std::int32_t x, std::int32_t) { return x < 319; }},
    {16, 16, [](std::int32_t x, std::int32_t y) { return x < 319 && y < 240; }},
    {0, 16, [](std::int32_t, std::int32_t y) { return y < 240; }},
    {-16, 16, [](std::int32_t x, std::int32_t y) { return x > -320 && y < 240; }},
    {-16, 0, [](std::int32_t x, std::int32_t) { return x > -318; }},
};

}  // namespace

void LandingPoints::Mark(Canvas& c, std::int32_t ballX, std::int32_t ballY) {
  for (int d = 1; d <= 8; ++d) {
    const RayRule& r = kRays[d];
    std::int32_t x = ballX, y = ballY;
    int steps = 0;
    // Only the blue border stops a ray: lines, used points and marks are flown over.
    while (c.Pixel(kCentreX + x + r.dx, kCentreY + y + r.dy) != clBlue && r.may_step(x, y) &&
           steps < 6) {
      ++steps;
      x += r.dx;
      y += r.dy;
    }
    const int px = kCentreX + x, py = kCentreY + y;
    under_[d] = {c.Pixel(px - 1, py - 1), c.Pixel(px - 1, py), c.Pixel(px, py - 1), c.Pixel(px, py)};
    endX_[d] = x;
    endY_[d] = y;
    if (x != ballX || y != ballY) PaintPoint(c, px, py, clFuchsia);
  }
}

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
