#include <algorithm>
#include <cstdlib>

#include "game/game.h"

namespace corv {

namespace {

struct Heading {
  int dx, dy;      // lattice step in pixels
  int px, py;      // probed pixel relative to the ray's screen point
};
// Headings 1 right, 2 up right, 3 down right, 4 up, 5 down. Downward probes read the upper
// pixel of the next point so that the bottom border stops a ray on the last inner row.
constexpr Heading kHeadings[6] = {
    {0, 0, 0, 0}, {16, 0, 16, 0}, {16, -16, 16, -16}, {16, 16, 16, 15}, {0, -16, 0, -16},
    {0, 16, 0, 15}};

char KickChar(Color c) { return c == clFuchsia ? '8' : ColourChar(c); }

int LatticeIndex(int x, int y) {
  if (x < -320 || x > 320 || y < -224 || y > 256) return -1;
  return ((x + 320) / 16) * 31 + (y + 224) / 16;
}

}  // namespace

// The computer's free kick: kicks along the best of five headings, again and again while the
// ball lands on points without a free neighbour.
void Game::dfutm64() {
  Side = kLime;
  KickLoopEnded = 0;
  KickStarts.reset();
  for (;;) {
    FromX = BallX;
    FromY = BallY;
    int bestX = -400, bestY = -400, bestScore = -1;
    FreeKickActive = 0;
    if (KickBallFree()) {
      DrawCornerPictures(kLime);
      return;
    }
    // Kicks only paint aqua over the picture, so a kick that paints nothing leaves it as it
    // was; from a point already kicked from on that same picture the sequence would repeat.
    const int at = LatticeIndex(BallX, BallY);
    if (at >= 0) {
      if (KickStarts.test(static_cast<std::size_t>(at))) {
        KickLoopEnded = 1;
        DrawCornerPictures(kLime);
        return;
      }
      KickStarts.set(static_cast<std::size_t>(at));
    }
    FreeKickActive = 1;
    for (int h = 1; h <= 5; ++h) {
      RayDir = static_cast<std::uint8_t>(h);
      KickRay();
      if (RayX == 320) {
        bestX = RayX;
        bestY = RayY;
        break;
      }
      KickSnapshot();
      Move3Col = 8;
      Move3Row = 8;
      ReplyMinDX = 120;
      dfutm74();
      const bool noFullReply = ReplyHas3 == 0 || ReplyHas2 == 0;
      int score;
      if (h <= 3) {
        score = noFullReply ? 4 : (ReplySafe == 0 ? 1 : 3);
      } else {
        score = noFullReply && std::abs(RayY) < std::abs(bestY) ? 2 : 0;
      }
      if (RaySteps <= 1) score = -1;
      const bool further =
          RayX > bestX || (RayX == bestX && std::abs(RayY) < std::abs(bestY));
      if ((further && score >= bestScore) || score > bestScore) {
        bestX = RayX;
        bestY = RayY;
        bestScore = score;
      }
    }
    const bool changed = DrawKick(bestX, bestY);
    if (changed) {
      KickStarts.reset();
    }
    ComputerOutcome = 0;
    if (bestX == 320) {
      ComputerOutcome = 1;
      return;
    }
  }
}

// The free-neighbour test of the kick: no exemption at the goal columns, no special row.
bool Game::KickBallFree() const {
  const int x = 320 + BallX, y = 224 + BallY;
  const Canvas& c = picture;
  auto silver = [&c](int px, int py) { return c.Pixel(px, py) == clSilver; };
  auto black = [&c](int px, int py) { return c.Pixel(px, py) == clBlack; };
  return silver(x - 17, y - 1) || silver(x + 15, y - 1) || silver(x - 1, y - 17) ||
         silver(x - 1, y + 15) || (silver(x - 17, y - 17) && black(x - 9, y - 9)) ||
         (silver(x + 15, y + 15) && black(x + 7, y + 7)) ||
         (silver(x - 17, y + 15) && black(x - 9, y + 7)) ||
         (silver(x + 15, y - 17) && black(x + 7, y - 9));
}

// Follows the ray of heading RayDir from the ball: at most six steps, stopped by a blue pixel
// ahead or by the field's bounds.
void Game::KickRay() {
  const Heading& h = kHeadings[RayDir];
  RayX = BallX;
  RayY = BallY;
  RaySteps = 0;
  bool post = false;
  for (;;) {
    const int rx = 320 + RayX, ry = 224 + RayY;
    // A down-right ray next to the right goal line must not slip past the post onto it.
    if (RayDir == 3 && RayX > 300 && picture.Pixel(rx + 16, ry + 14) == clBlue) post = true;
    if (picture.Pixel(rx + h.px, ry + h.py) == clBlue) break;
    bool bound = true;
    switch (RayDir) {
      case 1: bound = RayX < 319; break;
      case 2: bound = RayX < 319 && RayY > -223; break;
      case 3: bound = !post && RayX < 319 && RayY < 255; break;
      case 4: bound = RayY > -223; break;
      case 5: bound = RayY < 255; break;
      default: bound = false; break;
    }
    if (!bound || RaySteps >= 6) break;
    ++RaySteps;
    RayX += h.dx;
    RayY += h.dy;
  }
}

// The snapshot around the ray's end into MoveGrid3, with the kick's path marked on it.
void Game::KickSnapshot() {
  LeftGoalColumn = 40;
  const int rx = 320 + RayX, ry = 224 + RayY;
  for (int r = 1; r <= 15; ++r) {
    const int Y = ry + 16 * (r - 8);
    for (int c = 1; c <= 15; ++c) {
      const int X = rx + 16 * (c - 8);
      const char p = KickChar(picture.Pixel(X, Y - 1));
      MoveGrid3.SetPoint(r, c, p);
      if (X == 0 && LeftGoalColumn == 40 && p == '8') LeftGoalColumn = static_cast<std::uint8_t>(c);
      MoveGrid3.SetCentre(r, c, KickChar(picture.Pixel(X + 8, Y + 8)));
    }
  }
  MoveGrid3.SetPoint(8, 8, '3');
  const int n = std::min<int>(RaySteps, RayDir == 1 ? 6 : 5);
  for (int k = 1; k <= n; ++k) {
    switch (RayDir) {
      case 1: MoveGrid3.SetPoint(8, 8 - k, '3'); break;
      case 2:
        MoveGrid3.SetCentre(7 + k, 8 - k, '3');
        MoveGrid3.SetPoint(8 + k, 8 - k, '3');
        break;
      case 3:
        MoveGrid3.SetCentre(8 - k, 8 - k, '3');
        MoveGrid3.SetPoint(8 - k, 8 - k, '3');
        break;
      case 4: MoveGrid3.SetPoint(8 + k, 8, '3'); break;
      case 5: MoveGrid3.SetPoint(8 - k, 8, '3'); break;
      default: break;
    }
  }
}

// Draws the kick from the ball to (bestX, bestY) with the turn mark and moves the ball there.
// True when the drawing changed a pixel (it only ever paints aqua).
bool Game::DrawKick(int bestX, int bestY) {
  const int x = 320 + BallX, y = 224 + BallY, bx = 320 + bestX, by = 224 + bestY;
  LineDX = 0;
  LineDY = 0;
  if (BallX != bestX && BallY != bestY) {
    LineDX = BallX < bestX ? -1 : 1;
    LineDY = BallY < bestY ? -1 : 1;
  }
  const std::uint64_t before = picture.Version();
  SetPenAndBrush(clAqua);
  DrawBand(x + LineDX, y + LineDY, bx, by);
  BallX = bestX;
  BallY = bestY;
  FromX = bestX;
  FromY = bestY;
  DrawTurnMark(bx, by);
  return picture.Version() != before;
}

}  // namespace corv
