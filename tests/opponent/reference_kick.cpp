/*
 * Plays a chain of free kicks for the plain computer opponent directly on the game's picture. Each
 * pass stops if the marker has an open neighbour; otherwise it casts five rays, rates their ends
 * with ReplySearch on a window read from the picture, draws the best ray and starts again from its
 * end. The chain also ends at the right goal line, or when an earlier start comes back with an
 * identical picture. Marker and picture carry the state between passes, while KickGrid is rebuilt
 * for each rated ray.
 */
#include <cstdlib>
#include <utility>
#include <vector>

#include "opponent/reference_opponent.h"

namespace corv::ref {

namespace {
// Fuchsia counts as free here, which it does not in the turn's Translate; black falls through to
// kOtherPoint.
char KickTranslate(Color c) {
  if (c == clBlue) return kBorderPoint;
  if (c == clLime) return kLimePoint;
  if (c == clAqua) return kAquaPoint;
  if (c == clSilver || c == clFuchsia) return kFreePoint;
  return kOtherPoint;
}
}  // namespace

void Opponent::FreeKick(Game& f) {
  Canvas& cv = Pic(f);
  Match(f).Side = Side::Lime;
  Computer(f).Results.KickLoopEnded = 0;
  // Every kick start of this call with the whole picture as it was: a start that matches one
  // exactly would repeat for ever.
  std::vector<std::pair<std::pair<int, int>, std::vector<Color>>> starts;
  for (;;) {
    Match(f).FromX = Match(f).MarkerX;                                                 // 1
    Match(f).FromY = Match(f).MarkerY;
    int bestX = -400, bestY = -400, bestScore = -1;
    bool flag = false;
    const int x = 320 + Match(f).MarkerX, y = 224 + Match(f).MarkerY;                    // 2
    auto silver = [&cv](int px, int py) { return cv.Pixel(px, py) == clSilver; };
    auto black = [&cv](int px, int py) { return cv.Pixel(px, py) == clBlack; };
    // A straight neighbour needs only a silver pixel. A diagonal one also needs a black centre
    // half-way, so the test at x - 17 is paired with one at x - 9.
    if (silver(x - 17, y - 1)) flag = true;
    if (silver(x + 15, y - 1)) flag = true;
    if (silver(x - 1, y - 17)) flag = true;
    if (silver(x - 1, y + 15)) flag = true;
    if (silver(x - 17, y - 17) && black(x - 9, y - 9)) flag = true;
    if (silver(x + 15, y + 15) && black(x + 7, y + 7)) flag = true;
    if (silver(x - 17, y + 15) && black(x - 9, y + 7)) flag = true;
    if (silver(x + 15, y - 17) && black(x + 7, y - 9)) flag = true;
    // Cleared before the two exits below, so only the return at the goal line leaves it at 1.
    Match(f).FreeKickActive = 0;                                              // 3
    if (flag) {                                                        // 4
      DrawLimeCorners(f);
      return;
    }
    for (const auto& s : starts) {
      if (s.first == std::make_pair(Match(f).MarkerX, Match(f).MarkerY) && s.second == cv.Pixels()) {
        Computer(f).Results.KickLoopEnded = 1;
        DrawLimeCorners(f);
        return;
      }
    }
    starts.emplace_back(std::make_pair(Match(f).MarkerX, Match(f).MarkerY), cv.Pixels());
    Match(f).FreeKickActive = 1;                                              // 5
    for (int h = 1; h <= 5; ++h) {
      int rayX = Match(f).MarkerX;                                     // 6
      int rayY = Match(f).MarkerY;
      int raySteps = 0;
      bool post = false;
      for (;;) {
        const int rx = 320 + rayX, ry = 224 + rayY;
        // At rayX 304 the next step would land on 320; blue there bars the down-right ray from
        // taking it.
        if (h == 3 && rayX > 300 && cv.Pixel(rx + 16, ry + 14) == clBlue) post = true;
        Color probe = 0;
        bool bound = false;
        int sx = 0, sy = 0;
        switch (h) {
          case 1: probe = cv.Pixel(rx + 16, ry); bound = rayX < 319; sx = 16; break;
          case 2: probe = cv.Pixel(rx + 16, ry - 16); bound = rayX < 319 && rayY > -223; sx = 16; sy = -16; break;
          case 3: probe = cv.Pixel(rx + 16, ry + 15); bound = !post && rayX < 319 && rayY < 255; sx = 16; sy = 16; break;
          case 4: probe = cv.Pixel(rx, ry - 16); bound = rayY > -223; sy = -16; break;
          case 5: probe = cv.Pixel(rx, ry + 15); bound = rayY < 255; sy = 16; break;
        }
        // Used lime and aqua points do not stop a ray. From rayX 304 the limit of 319 still admits
        // the step to 320, then ends the ray there.
        if (probe == clBlue || !bound || raySteps >= 6) break;
        ++raySteps;
        rayX += sx;
        rayY += sy;
      }
      // Reaching the goal line beats any score, so the remaining rays are not cast.
      if (rayX == 320) {                                             // 7
        bestX = rayX;
        bestY = rayY;
        break;
      }
      KickGrid.Empty();                                               // 8
      Computer(f).Inputs.LeftGoalColumn = kNoGoalColumn;
      const int rx = 320 + rayX, ry = 224 + rayY;
      for (int R = 1; R <= 15; ++R) {
        for (int C = 1; C <= 15; ++C) {
          const int X = rx + 16 * (C - 8), Y = ry + 16 * (R - 8);
          const char ch = KickTranslate(cv.Pixel(X, Y - 1));
          KickGrid.t[2 * R - 1].Append(ch);
          // With rayX at -240, X is 80 + 16 * (C - 8), which puts the left edge in column 3.
          if (X == 0 && Computer(f).Inputs.LeftGoalColumn == kNoGoalColumn && ch == kFreePoint) Computer(f).Inputs.LeftGoalColumn = static_cast<std::uint8_t>(C);
          KickGrid.t[2 * R].Append(KickTranslate(cv.Pixel(X + 8, Y + 8)));
        }
      }
      KickGrid.SetP(8, 8, kAquaPoint);                                       // 9
      const int n = raySteps;
      // The ray is not drawn yet, so its points and crossed centres are marked by walking back
      // from its end at (8, 8). A six-step ray other than h 1 keeps its starting point as read
      // from the picture.
      for (int k = 1; k <= n && k <= (h == 1 ? 6 : 5); ++k) {
        switch (h) {
          case 1: KickGrid.SetP(8, 8 - k, kAquaPoint); break;
          case 2: KickGrid.SetQ(7 + k, 8 - k, kCrossedCentre); KickGrid.SetP(8 + k, 8 - k, kAquaPoint); break;
          case 3: KickGrid.SetQ(8 - k, 8 - k, kCrossedCentre); KickGrid.SetP(8 - k, 8 - k, kAquaPoint); break;
          case 4: KickGrid.SetP(8 + k, 8, kAquaPoint); break;
          case 5: KickGrid.SetP(8 - k, 8, kAquaPoint); break;
        }
      }
      Computer(f).Scratch.Reply.MinDX = 120;                                   // 10
      ReplySearch(f, KickGrid, 8, 8);
      // Forward rays get 4 if lime cannot complete three steps, 3 if its replies are harmless and
      // 1 if not. Vertical rays get at most 2, and only when they end nearer the middle row than
      // the best so far.
      int score;                                                       // 11
      if (h <= 3) {
        if (Computer(f).Scratch.Reply.Has3 == 0 || Computer(f).Scratch.Reply.Has2 == 0) score = 4;
        else score = Computer(f).Scratch.Reply.Safe == 0 ? 1 : 3;
      } else {
        score = (Computer(f).Scratch.Reply.Has3 == 0 || Computer(f).Scratch.Reply.Has2 == 0) && std::abs(rayY) < std::abs(bestY) ? 2 : 0;
      }
      if (raySteps == 0 || raySteps == 1) score = -1;
      const bool further = rayX > bestX || (rayX == bestX && std::abs(rayY) < std::abs(bestY));  // 12
      // A ray ending at 96 with score 3 loses to one ending at 64 with score 4; distance decides
      // only when the score is no lower. The first ray is accepted even at -1, so a target is set
      // before drawing.
      if ((further && score >= bestScore) || score > bestScore) {
        bestX = rayX;
        bestY = rayY;
        bestScore = score;
      }
    }
    // A diagonal stroke starts one pixel behind the marker, away from the target.
    int lineDX = 0, lineDY = 0;                                        // 13
    if (Match(f).MarkerX != bestX && Match(f).MarkerY != bestY) {
      lineDX = Match(f).MarkerX < bestX ? -1 : 1;
      lineDY = Match(f).MarkerY < bestY ? -1 : 1;
    }
    cv.PenColor = clAqua;
    cv.BrushColor = clAqua;
    const int bx = 320 + bestX, by = 224 + bestY;
    cv.MoveTo(x + lineDX, y + lineDY);
    cv.LineTo(bx, by);
    cv.MoveTo(x - 1 + lineDX, y - 1 + lineDY);
    cv.LineTo(bx - 1, by - 1);
    cv.MoveTo(x + lineDX, y - 1 + lineDY);
    cv.LineTo(bx, by - 1);
    cv.MoveTo(x - 1 + lineDX, y + lineDY);
    cv.LineTo(bx - 1, by);
    Match(f).MarkerX = bestX;                                                   // 14
    Match(f).MarkerY = bestY;
    Match(f).FromX = bestX;
    Match(f).FromY = bestY;
    cv.Ellipse(bx - 1, by - 1, bx + 1, by + 1);
    cv.Ellipse(bx - 2, by - 2, bx + 2, by + 2);
    cv.Ellipse(bx - 3, by - 3, bx + 3, by + 3);
    Match(f).ComputerOutcome = ComputerOutcome::NoGoal;                                             // 15
    if (bestX == 320) {
      Match(f).ComputerOutcome = ComputerOutcome::RightGoalLine;
      return;
    }
  }
}

}  // namespace corv::ref
