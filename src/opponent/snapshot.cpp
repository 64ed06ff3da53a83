#include <algorithm>

#include "opponent/opponent.h"

namespace corv {

namespace {

// Reads the 15 x 15 window of lattice points around screen point (cx, cy) into `g`, with the
// characters `pointAt(X, Y)` and `centreAt(X, Y)` give for lattice point (X, Y). Returns the
// window column of the left goal line: the first free point on it, or kNoGoalColumn.
template <typename PointAt, typename CentreAt>
std::uint8_t ReadWindow(AiGrid& g, int cx, int cy, PointAt pointAt, CentreAt centreAt) {
  std::uint8_t goalColumn = kNoGoalColumn;
  for (int r = 1; r <= 15; ++r) {
    const int Y = cy + 16 * (r - 8);
    for (int c = 1; c <= 15; ++c) {
      const int X = cx + 16 * (c - 8);
      const char p = pointAt(X, Y);
      g.SetPoint(r, c, p);
      if (X == 0 && goalColumn == kNoGoalColumn && p == kFreePoint)
        goalColumn = static_cast<std::uint8_t>(c);
      g.SetCentre(r, c, centreAt(X, Y));
    }
  }
  return goalColumn;
}

// The kick's reading: a landing mark is a free point.
char KickChar(Color c) { return c == clFuchsia ? kFreePoint : ColourChar(c); }

}  // namespace

// Points are sampled one pixel up and left of the lattice point, centres in the middle of the
// cell below right of it.
void Opponent::TakeSnapshot(const Canvas& picture, std::int32_t markerX, std::int32_t markerY) {
  const auto point = [&picture](int X, int Y) {
    // Beyond the right edge everything counts as free, and both goal mouths are open whatever
    // lines ended there.
    if (X - 1 > 642) return kFreePoint;
    if (X < 10 && Y - 1 > 186 && Y - 1 < 279) return kFreePoint;
    if (X > 630 && X < 650 && Y - 1 > 186 && Y - 1 < 279) return kFreePoint;
    return ColourChar(picture.Pixel(X - 1, Y - 1));
  };
  const auto centre = [&picture](int X, int Y) {
    return X + 7 > 642 ? kOpenCentre : ColourChar(picture.Pixel(X + 7, Y + 8));
  };
  Inputs.LeftGoalColumn = ReadWindow(Inputs.BaseGrid, kCentreX + markerX, kCentreY + markerY, point, centre);
}

// The window around the ray's end, sampled at other pixels than the turn's snapshot, with the
// kick's own path marked on it.
void Opponent::KickSnapshot(const Canvas& picture, const Ray& ray, int heading) {
  Inputs.LeftGoalColumn = ReadWindow(
      Inputs.KickGrid, kCentreX + ray.X, kCentreY + ray.Y,
      [&picture](int X, int Y) { return KickChar(picture.Pixel(X, Y - 1)); },
      [&picture](int X, int Y) { return KickChar(picture.Pixel(X + 8, Y + 8)); });
  AiGrid& g = Inputs.KickGrid;
  g.SetPoint(8, 8, kAquaPoint);
  const int n = std::min<int>(ray.Steps, heading == 1 ? 6 : 5);
  for (int k = 1; k <= n; ++k) {
    switch (heading) {
      case 1: g.SetPoint(8, 8 - k, kAquaPoint); break;
      case 2:
        g.SetCentre(7 + k, 8 - k, kCrossedCentre);
        g.SetPoint(8 + k, 8 - k, kAquaPoint);
        break;
      case 3:
        g.SetCentre(8 - k, 8 - k, kCrossedCentre);
        g.SetPoint(8 - k, 8 - k, kAquaPoint);
        break;
      case 4: g.SetPoint(8 + k, 8, kAquaPoint); break;
      case 5: g.SetPoint(8 - k, 8, kAquaPoint); break;
      default: break;
    }
  }
}

}  // namespace corv
