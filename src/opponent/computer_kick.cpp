#include <algorithm>
#include <cstdlib>

#include "opponent/opponent.h"

namespace corv {

namespace {

struct Heading {
  int dx, dy;  // lattice step in pixels
  int px, py;  // probed pixel relative to the ray's screen point
};
// Headings 1 right, 2 up right, 3 down right, 4 up, 5 down. Downward probes read the upper
// pixel of the next point so that the bottom border stops a ray on the last inner row.
constexpr Heading kHeadings[6] = {
    {0, 0, 0, 0}, {16, 0, 16, 0}, {16, -16, 16, -16}, {16, 16, 16, 15}, {0, -16, 0, -16},
    {0, 16, 0, 15}};

int LatticeIndex(int x, int y) {
  if (x < -320 || x > 320 || y < -224 || y > 256) return -1;
  return ((x + 320) / 16) * 31 + (y + 224) / 16;
}

}  // namespace

void Opponent::PlayFreeKick(Pitch p) {
  MatchState& m = p.match;
  m.Side = Side::Lime;
  Results.KickLoopEnded = false;
  kickStarts_.reset();
  for (;;) {
    m.FromX = m.MarkerX;
    m.FromY = m.MarkerY;
    int bestX = -400, bestY = -400, bestScore = -1;
    m.FreeKickActive = false;
    if (KickBallFree(p.picture, m.MarkerX, m.MarkerY)) {
      DrawCornerPictures(p.picture, p.flags, Side::Lime);
      return;
    }
    // Kicks only paint aqua over the picture, so a kick that paints nothing leaves it as it
    // was; from a point already kicked from on that same picture the sequence would repeat.
    const int at = LatticeIndex(m.MarkerX, m.MarkerY);
    if (at >= 0) {
      if (kickStarts_.test(static_cast<std::size_t>(at))) {
        Results.KickLoopEnded = true;
        DrawCornerPictures(p.picture, p.flags, Side::Lime);
        return;
      }
      kickStarts_.set(static_cast<std::size_t>(at));
    }
    m.FreeKickActive = true;
    for (int h = 1; h <= 5; ++h) {
      const Ray ray = KickRay(p.picture, m.MarkerX, m.MarkerY, h);
      if (ray.X == 320) {
        bestX = ray.X;
        bestY = ray.Y;
        break;
      }
      KickSnapshot(p.picture, ray, h);
      JudgeReplies(Inputs.KickGrid, 8, 8);
      const ReplyOutcome& reply = Scratch.Reply;
      const bool noFullReply = !reply.Has3 || !reply.Has2;
      int score;
      if (h <= 3) {
        score = noFullReply ? 4 : (reply.Safe ? 3 : 1);
      } else {
        score = noFullReply && std::abs(ray.Y) < std::abs(bestY) ? 2 : 0;
      }
      if (ray.Steps <= 1) score = -1;
      const bool further = ray.X > bestX || (ray.X == bestX && std::abs(ray.Y) < std::abs(bestY));
      if ((further && score >= bestScore) || score > bestScore) {
        bestX = ray.X;
        bestY = ray.Y;
        bestScore = score;
      }
    }
    if (DrawKick(p, bestX, bestY)) kickStarts_.reset();
    m.ComputerOutcome = ComputerOutcome::NoGoal;
    if (bestX == 320) {
      m.ComputerOutcome = ComputerOutcome::RightGoalLine;
      return;
    }
  }
}

// The free-neighbour test of the kick: no exemption at the goal columns, no special row.
bool Opponent::KickBallFree(const Canvas& c, std::int32_t ballX, std::int32_t ballY) {
  const int x = kCentreX + ballX, y = kCentreY + ballY;
  auto silver = [&c](int px, int py) { return c.Pixel(px, py) == clSilver; };
  auto black = [&c](int px, int py) { return c.Pixel(px, py) == clBlack; };
  return silver(x - 17, y - 1) || silver(x + 15, y - 1) || silver(x - 1, y - 17) ||
         silver(x - 1, y + 15) || (silver(x - 17, y - 17) && black(x - 9, y - 9)) ||
         (silver(x + 15, y + 15) && black(x + 7, y + 7)) ||
         (silver(x - 17, y + 15) && black(x - 9, y + 7)) ||
         (silver(x + 15, y - 17) && black(x + 7, y - 9));
}

// Follows the ray of a heading from the ball: at most six steps, stopped by a blue pixel ahead
// or by the field's bounds.
Opponent::Ray Opponent::KickRay(const Canvas& c, std::int32_t ballX, std::int32_t ballY,
                                int heading) {
  const Heading& h = kHeadings[heading];
  Ray ray{ballX, ballY, 0};
  bool post = false;
  for (;;) {
    const int rx = kCentreX + ray.X, ry = kCentreY + ray.Y;
    // A down-right ray next to the right goal line must not slip past the post onto it.
    if (heading == 3 && ray.X > 300 && c.Pixel(rx + 16, ry + 14) == clBlue) post = true;
    if (c.Pixel(rx + h.px, ry + h.py) == clBlue) break;
    bool bound = true;
    switch (heading) {
      case 1: bound = ray.X < 319; break;
      case 2: bound = ray.X < 319 && ray.Y > -223; break;
      case 3: bound = !post && ray.X < 319 && ray.Y < 255; break;
      case 4: bound = ray.Y > -223; break;
      case 5: bound = ray.Y < 255; break;
      default: bound = false; break;
    }
    if (!bound || ray.Steps >= 6) break;
    ++ray.Steps;
    ray.X += h.dx;
    ray.Y += h.dy;
  }
  return ray;
}

// Draws the kick from the ball to (bestX, bestY) with the turn mark and moves the ball there.
// True when the drawing changed a pixel (it only ever paints aqua).
bool Opponent::DrawKick(Pitch p, int bestX, int bestY) {
  MatchState& m = p.match;
  const int bx = kCentreX + bestX, by = kCentreY + bestY;
  const ScreenPoint ball = KickBandStart(m.MarkerX, m.MarkerY, bestX, bestY);
  const std::uint64_t before = p.picture.Version();
  SetPenAndBrush(p.picture, clAqua);
  DrawBand(p.picture, ball.x, ball.y, bx, by);
  m.MarkerX = bestX;
  m.MarkerY = bestY;
  m.FromX = bestX;
  m.FromY = bestY;
  DrawTurnMark(p.picture, bx, by);
  return p.picture.Version() != before;
}

}  // namespace corv
