/*
 * Handles one free-kick ray per call, chosen by RayDir. With ScanMode 1 it flies the ray from the
 * ball, saves the pixels at its end and marks them; with ScanMode 2 it puts them back. The modes
 * share RayEndX, RayEndY and RayUnder, so mode 2 needs an earlier mode 1 for the same direction.
 */
#include "game/game.h"

namespace corv {

namespace {

// The step is in pixels, and may_step judges the offset before it: x < 319 lets 304 move on to 320
// and stops there.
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

void Game::dfutm34() {
  // This also keeps the null may_step of slot 0 from being called.
  if (RayDir < 1 || RayDir > 8) return;
  const int d = RayDir;
  if (ScanMode == 1) {
    const RayRule& r = kRays[d];
    RayX = BallX;
    RayY = BallY;
    RaySteps = 0;
    // Only the blue border stops a ray: lines, used points and marks are flown over.
    while (picture.Pixel(320 + RayX + r.dx, 224 + RayY + r.dy) != clBlue && r.may_step(RayX, RayY) &&
           RaySteps < 6) {
      ++RaySteps;
      RayX += r.dx;
      RayY += r.dy;
    }
    const int x = 320 + RayX, y = 224 + RayY;
    // Saved before the fuchsia goes down, or mode 2 would restore the mark itself.
    RayUnder[d] = {picture.Pixel(x - 1, y - 1), picture.Pixel(x - 1, y), picture.Pixel(x, y - 1),
                   picture.Pixel(x, y)};
    RayEndX[d] = RayX;
    RayEndY[d] = RayY;
    if (RayX != BallX || RayY != BallY) {
      picture.SetPixel(x - 1, y - 1, clFuchsia);
      picture.SetPixel(x - 1, y, clFuchsia);
      picture.SetPixel(x, y - 1, clFuchsia);
      picture.SetPixel(x, y, clFuchsia);
    }
  } else if (ScanMode == 2) {
    // Starts from the stored end, not from BallX and BallY, so the ball may have moved since.
    RayX = RayEndX[d];
    RayY = RayEndY[d];
    const int x = 320 + RayX, y = 224 + RayY;
    picture.SetPixel(x - 1, y - 1, RayUnder[d][0]);
    picture.SetPixel(x - 1, y, RayUnder[d][1]);
    picture.SetPixel(x, y - 1, RayUnder[d][2]);
    picture.SetPixel(x, y, RayUnder[d][3]);
  }
}

}  // namespace corv
