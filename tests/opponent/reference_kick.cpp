#include <cstdlib>
#include <utility>
#include <vector>

#include "opponent/reference_opponent.h"

namespace corv::ref {

namespace {
char KickTranslate(Color c) {
  if (c == clBlue) return '1';
  if (c == clLime) return '2';
  if (c == clAqua) return '3';
  if (c == clSilver || c == clFuchsia) return '8';
  return '0';
}
}  // namespace

void Opponent::FreeKick(Game& f) {
  Canvas& cv = f.picture;
  f.Side = 2;
  f.KickLoopEnded = 0;
  // Every kick start of this call with the whole picture as it was: a start that matches one
  // exactly would repeat for ever.
  std::vector<std::pair<std::pair<int, int>, std::vector<Color>>> starts;
  for (;;) {
    f.FromX = f.BallX;                                                 // 1
    f.FromY = f.BallY;
    int bestX = -400, bestY = -400, bestScore = -1;
    bool flag = false;
    const int x = 320 + f.BallX, y = 224 + f.BallY;                    // 2
    auto silver = [&cv](int px, int py) { return cv.Pixel(px, py) == clSilver; };
    auto black = [&cv](int px, int py) { return cv.Pixel(px, py) == clBlack; };
    if (silver(x - 17, y - 1)) flag = true;
    if (silver(x + 15, y - 1)) flag = true;
    if (silver(x - 1, y - 17)) flag = true;
    if (silver(x - 1, y + 15)) flag = true;
    if (silver(x - 17, y - 17) && black(x - 9, y - 9)) flag = true;
    if (silver(x + 15, y + 15) && black(x + 7, y + 7)) flag = true;
    if (silver(x - 17, y + 15) && black(x - 9, y + 7)) flag = true;
    if (silver(x + 15, y - 17) && black(x + 7, y - 9)) flag = true;
    f.FreeKickActive = 0;                                              // 3
    if (flag) {                                                        // 4
      DrawLimeCorners(f);
      return;
    }
    for (const auto& s : starts) {
      if (s.first == std::make_pair(f.BallX, f.BallY) && s.second == cv.Pixels()) {
        f.KickLoopEnded = 1;
        DrawLimeCorners(f);
        return;
      }
    }
    starts.emplace_back(std::make_pair(f.BallX, f.BallY), cv.Pixels());
    f.FreeKickActive = 1;                                              // 5
    for (int h = 1; h <= 5; ++h) {
      f.RayDir = static_cast<std::uint8_t>(h);
      f.RayX = f.BallX;                                                // 6
      f.RayY = f.BallY;
      f.RaySteps = 0;
      bool post = false;
      for (;;) {
        const int rx = 320 + f.RayX, ry = 224 + f.RayY;
        if (h == 3 && f.RayX > 300 && cv.Pixel(rx + 16, ry + 14) == clBlue) post = true;
        Color probe = 0;
        bool bound = false;
        int sx = 0, sy = 0;
        switch (h) {
          case 1: probe = cv.Pixel(rx + 16, ry); bound = f.RayX < 319; sx = 16; break;
          case 2: probe = cv.Pixel(rx + 16, ry - 16); bound = f.RayX < 319 && f.RayY > -223; sx = 16; sy = -16; break;
          case 3: probe = cv.Pixel(rx + 16, ry + 15); bound = !post && f.RayX < 319 && f.RayY < 255; sx = 16; sy = 16; break;
          case 4: probe = cv.Pixel(rx, ry - 16); bound = f.RayY > -223; sy = -16; break;
          case 5: probe = cv.Pixel(rx, ry + 15); bound = f.RayY < 255; sy = 16; break;
        }
        if (probe == clBlue || !bound || f.RaySteps >= 6) break;
        f.RaySteps = static_cast<std::uint8_t>(f.RaySteps + 1);
        f.RayX += sx;
        f.RayY += sy;
      }
      if (f.RayX == 320) {                                             // 7
        bestX = f.RayX;
        bestY = f.RayY;
        break;
      }
      MoveGrid3.Empty();                                               // 8
      f.LeftGoalColumn = 40;
      const int rx = 320 + f.RayX, ry = 224 + f.RayY;
      for (int R = 1; R <= 15; ++R) {
        for (int C = 1; C <= 15; ++C) {
          const int X = rx + 16 * (C - 8), Y = ry + 16 * (R - 8);
          const char ch = KickTranslate(cv.Pixel(X, Y - 1));
          MoveGrid3.t[2 * R - 1].Append(ch);
          if (X == 0 && f.LeftGoalColumn == 40 && ch == '8') f.LeftGoalColumn = static_cast<std::uint8_t>(C);
          MoveGrid3.t[2 * R].Append(KickTranslate(cv.Pixel(X + 8, Y + 8)));
        }
      }
      MoveGrid3.SetP(8, 8, '3');                                       // 9
      const int n = f.RaySteps;
      for (int k = 1; k <= n && k <= (h == 1 ? 6 : 5); ++k) {
        switch (h) {
          case 1: MoveGrid3.SetP(8, 8 - k, '3'); break;
          case 2: MoveGrid3.SetQ(7 + k, 8 - k, '3'); MoveGrid3.SetP(8 + k, 8 - k, '3'); break;
          case 3: MoveGrid3.SetQ(8 - k, 8 - k, '3'); MoveGrid3.SetP(8 - k, 8 - k, '3'); break;
          case 4: MoveGrid3.SetP(8 + k, 8, '3'); break;
          case 5: MoveGrid3.SetP(8 - k, 8, '3'); break;
        }
      }
      f.Move3Col = 8;                                                  // 10
      f.Move3Row = 8;
      f.ReplyMinDX = 120;
      ReplySearch(f);
      int score;                                                       // 11
      if (h <= 3) {
        if (f.ReplyHas3 == 0 || f.ReplyHas2 == 0) score = 4;
        else score = f.ReplySafe == 0 ? 1 : 3;
      } else {
        score = (f.ReplyHas3 == 0 || f.ReplyHas2 == 0) && std::abs(f.RayY) < std::abs(bestY) ? 2 : 0;
      }
      if (f.RaySteps == 0 || f.RaySteps == 1) score = -1;
      const bool further = f.RayX > bestX || (f.RayX == bestX && std::abs(f.RayY) < std::abs(bestY));  // 12
      if ((further && score >= bestScore) || score > bestScore) {
        bestX = f.RayX;
        bestY = f.RayY;
        bestScore = score;
      }
    }
    f.LineDX = 0;                                                      // 13
    f.LineDY = 0;
    if (f.BallX != bestX && f.BallY != bestY) {
      f.LineDX = f.BallX < bestX ? -1 : 1;
      f.LineDY = f.BallY < bestY ? -1 : 1;
    }
    cv.PenColor = clAqua;
    cv.BrushColor = clAqua;
    const int bx = 320 + bestX, by = 224 + bestY;
    cv.MoveTo(x + f.LineDX, y + f.LineDY);
    cv.LineTo(bx, by);
    cv.MoveTo(x - 1 + f.LineDX, y - 1 + f.LineDY);
    cv.LineTo(bx - 1, by - 1);
    cv.MoveTo(x + f.LineDX, y - 1 + f.LineDY);
    cv.LineTo(bx, by - 1);
    cv.MoveTo(x - 1 + f.LineDX, y + f.LineDY);
    cv.LineTo(bx - 1, by);
    f.BallX = bestX;                                                   // 14
    f.BallY = bestY;
    f.FromX = bestX;
    f.FromY = bestY;
    cv.Ellipse(bx - 1, by - 1, bx + 1, by + 1);
    cv.Ellipse(bx - 2, by - 2, bx + 2, by + 2);
    cv.Ellipse(bx - 3, by - 3, bx + 3, by + 3);
    f.ComputerOutcome = 0;                                             // 15
    if (bestX == 320) {
      f.ComputerOutcome = 1;
      return;
    }
  }
}

}  // namespace corv::ref
