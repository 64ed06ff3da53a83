#include <cstdlib>

#include "opponent/reference_opponent.h"

namespace corv::ref {

namespace {
constexpr int kDXs[9] = {0, 16, 16, 16, 0, 0, -16, -16, -16};
constexpr int kDYs[9] = {0, 0, -16, 16, -16, 16, -16, 16, 0};

char Translate(Color c) {
  if (c == clLime) return '2';
  if (c == clSilver) return '8';
  if (c == clBlue) return '1';
  if (c == clAqua) return '3';
  return '0';
}
}  // namespace

void CopyGrid(const Grid& from, Grid& to) {
  for (int i = 1; i <= 30; ++i) to.t[i] = from.t[i];
}

bool StepTest(Grid& g, int& col, int& row, int dir, int& dx, int& dy) {
  const int C = col, R = row;
  if (C < 1 || C > 15 || R < 1 || R > 15) return false;
  bool ok = false;
  int nc = C, nr = R;
  switch (dir) {
    case 1:
      ok = g.P(R, C + 1) == '8';
      if (ok) { g.SetP(R, C + 1, '3'); nc = C + 1; }
      break;
    case 2:
      ok = g.Q(R - 1, C) == '0' && g.P(R - 1, C + 1) == '8';
      if (ok) { g.SetQ(R - 1, C, '3'); g.SetP(R - 1, C + 1, '3'); nc = C + 1; nr = R - 1; }
      break;
    case 3:
      ok = g.Q(R, C) == '0' && g.P(R + 1, C + 1) == '8';
      if (ok) { g.SetQ(R, C, '3'); g.SetP(R + 1, C + 1, '3'); nc = C + 1; nr = R + 1; }
      break;
    case 4:
      ok = g.P(R - 1, C) == '8';
      if (ok) { g.SetP(R - 1, C, '3'); nr = R - 1; }
      break;
    case 5:
      ok = g.P(R + 1, C) == '8';
      if (ok) { g.SetP(R + 1, C, '3'); nr = R + 1; }
      break;
    case 6:
      ok = g.Q(R - 1, C - 1) == '0' && g.P(R - 1, C - 1) == '8';
      if (ok) { g.SetQ(R - 1, C - 1, '3'); g.SetP(R - 1, C - 1, '3'); nc = C - 1; nr = R - 1; }
      break;
    case 7:
      ok = g.Q(R, C - 1) == '0' && g.P(R + 1, C - 1) == '8';
      if (ok) { g.SetQ(R, C - 1, '3'); g.SetP(R + 1, C - 1, '3'); nc = C - 1; nr = R + 1; }
      break;
    case 8:
      ok = g.P(R, C - 1) == '8';
      if (ok) { g.SetP(R, C - 1, '3'); nc = C - 1; }
      break;
    default:
      return false;
  }
  if (!ok) return false;
  col = nc;
  row = nr;
  dx = kDXs[dir];
  dy = kDYs[dir];
  return true;
}

bool FreeNeighbourTest(const Grid& g, int col, int row) {
  for (int d = 1; d <= 8; ++d) {
    Grid copy = g;
    int c = col, r = row, dx = 0, dy = 0;
    if (StepTest(copy, c, r, d, dx, dy)) return true;
  }
  return false;
}

AiGrid ToAiGrid(const Grid& g) {
  AiGrid a{};
  for (int r = 1; r <= 15; ++r)
    for (int c = 1; c <= 15; ++c) {
      a.SetPoint(r, c, g.t[2 * r - 1].len >= c ? g.P(r, c) : '\0');
      a.SetCentre(r, c, g.t[2 * r].len >= c ? g.Q(r, c) : '\0');
    }
  return a;
}

Grid FromAiGrid(const AiGrid& a) {
  Grid g;
  for (int r = 1; r <= 15; ++r)
    for (int c = 1; c <= 15; ++c) {
      g.t[2 * r - 1].Append(a.Point(r, c));
      g.t[2 * r].Append(a.Centre(r, c));
    }
  return g;
}

void Opponent::Export(Game& f) const {
  f.MoveGrid1 = ToAiGrid(MoveGrid1);
  f.MoveGrid2 = ToAiGrid(MoveGrid2);
  f.MoveGrid3 = ToAiGrid(MoveGrid3);
  f.BaseGrid = ToAiGrid(BaseGrid);
}

void Opponent::Snapshot(Game& f) {
  f.LeftGoalColumn = 40;
  MoveGrid1.Empty();
  MoveGrid2.Empty();
  MoveGrid3.Empty();
  ReplyGrid1.Empty();
  ReplyGrid2.Empty();
  ReplyGrid3.Empty();
  for (int R = 1; R <= 15; ++R) {
    for (int C = 1; C <= 15; ++C) {
      const int X = 320 + f.BallX + 16 * (C - 8);
      const int Y = 224 + f.BallY + 16 * (R - 8);
      char ch = Translate(f.picture.Pixel(X - 1, Y - 1));
      if (X - 1 > 642) ch = '8';
      if (X < 10 && Y - 1 > 186 && Y - 1 < 279) ch = '8';
      if (X > 630 && X < 650 && Y - 1 > 186 && Y - 1 < 279) ch = '8';
      MoveGrid1.t[2 * R - 1].Append(ch);
      if (X == 0 && f.LeftGoalColumn == 40 && ch == '8') f.LeftGoalColumn = static_cast<std::uint8_t>(C);
      char q = Translate(f.picture.Pixel(X + 7, Y + 8));
      if (X + 7 > 642) q = '0';
      MoveGrid1.t[2 * R].Append(q);
    }
  }
  for (int R = 1; R <= 15; ++R) {
    for (Grid* g : {&MoveGrid2, &MoveGrid3, &ReplyGrid1, &ReplyGrid2, &ReplyGrid3, &BaseGrid}) {
      g->t[2 * R - 1] = MoveGrid1.t[2 * R - 1];
      g->t[2 * R] = MoveGrid1.t[2 * R];
    }
  }
}

void Opponent::ReplySearch(Game& f) {
  auto reaches = [&f](int col) { return f.LeftGoalColumn != 40 && col == f.LeftGoalColumn; };
  auto danger = [&f]() {
    f.ReplyHas3 = 1;
    f.ReplyHas2 = 1;
    f.ReplySafe = 0;
    f.ReplyMinDX = -120;
  };
  ReplyGrid1.Empty();
  ReplyGrid2.Empty();
  ReplyGrid3.Empty();
  f.ReplyHas3 = 0;
  f.ReplyHas2 = 0;
  for (int a = 1; a <= 8; ++a) {
    f.ReplySafe = 1;
    CopyGrid(MoveGrid3, ReplyGrid1);
    int c1 = f.Move3Col, r1 = f.Move3Row, dx1 = 0, dy = 0;
    ++ReplySteps;
    if (!StepTest(ReplyGrid1, c1, r1, a, dx1, dy)) continue;
    if (reaches(c1)) { danger(); return; }
    for (int b = 1; b <= 8; ++b) {
      CopyGrid(ReplyGrid1, ReplyGrid2);
      int c2 = c1, r2 = r1, dx2 = 0;
      ++ReplySteps;
      if (!StepTest(ReplyGrid2, c2, r2, b, dx2, dy)) continue;
      f.ReplyHas2 = 1;
      if (reaches(c2)) { danger(); return; }
      for (int c = 1; c <= 8; ++c) {
        CopyGrid(ReplyGrid2, ReplyGrid3);
        int c3 = c2, r3 = r2, dx3 = 0;
        ++ReplySteps;
        if (!StepTest(ReplyGrid3, c3, r3, c, dx3, dy)) continue;
        f.ReplyHas3 = 1;
        if (reaches(c3)) { danger(); return; }
        if (!FreeNeighbourTest(ReplyGrid3, c3, r3)) {
          f.ReplySafe = 0;
          f.ReplyMinDX = -120;
          return;
        }
        const int S = dx1 + dx2 + dx3;
        if (S < f.ReplyMinDX) f.ReplyMinDX = S;
      }
    }
  }
  f.ReplySafe = 1;
}

void Opponent::ComputerTurn(Game& f) {
  f.TurnCount = static_cast<std::uint8_t>(f.TurnCount + 1);
  f.MoveTally += 1.0;
  f.BallX = f.FromX;  // the turn begins at the ball
  f.BallY = f.FromY;
  f.AnyFirstStep = 0;
  f.BookCount = 0;
  f.ThirdStepSeen = 0;
  Snapshot(f);
  f.ComputerOutcome = 0;
  f.BestScore = -120;
  f.BestRowSum = 0;
  f.BestDir1 = f.BestDir2 = f.BestDir3 = 0;
  f.OpeningDir1 = f.OpeningDir2 = f.OpeningDir3 = f.OpeningMade = 0;
  f.FallbackSeen = 0;
  f.LastFirstDir1 = f.LastSecondDir1 = 0;
  Search(f);
  if (f.OpeningMade == 1) {
    f.BestDir1 = f.OpeningDir1;
    f.BestDir2 = f.OpeningDir2;
    f.BestDir3 = f.OpeningDir3;
  }
  if (f.BestDir1 == 0 && f.ThirdStepSeen == 1 && f.FallbackSeen == 1) {
    f.BestDir1 = f.FallbackDir1;
    f.BestDir2 = f.FallbackDir2;
    f.BestDir3 = f.FallbackDir3;
  }
  if (f.AnyFirstStep == 0) return;
  Play(f);
}

void Opponent::Search(Game& f) {
  auto reaches = [&f](int col) { return f.LeftGoalColumn != 40 && col == f.LeftGoalColumn; };
  auto choose = [&f]() {
    f.BestDir1 = f.Dir1;
    f.BestDir2 = f.Dir2;
    f.BestDir3 = f.Dir3;
  };
  for (int d1 = 1; d1 <= 8; ++d1) {
    f.Dir1 = static_cast<std::uint8_t>(d1);
    f.ComputerTurnComplete = 1;                                  // F1
    CopyGrid(BaseGrid, MoveGrid1);                               // F2
    int c = 8, r = 8, dx = 0, dy = 0;                            // F3
    if (StepTest(MoveGrid1, c, r, d1, dx, dy)) {
      f.Move1DX = static_cast<std::int8_t>(dx);
      f.Move1DY = static_cast<std::int8_t>(dy);
      f.AnyFirstStep = 1;
      f.LastFirstDir1 = f.Dir1;
    }
    const bool step1 = c != 8 || r != 8;
    f.Move1Col = static_cast<std::int8_t>(c);
    f.Move1Row = static_cast<std::int8_t>(r);
    if (reaches(f.Move1Col)) {                                   // F4
      f.ScorePenalty = 373;
      Score(f);
      continue;
    }
    f.ScorePenalty = 0;                                          // F5
    if (!step1) continue;
    for (int d2 = 1; d2 <= 8; ++d2) {                            // F6
      f.Dir2 = static_cast<std::uint8_t>(d2);
      CopyGrid(MoveGrid1, MoveGrid2);                            // S1
      int c2 = f.Move1Col, r2 = f.Move1Row;                      // S2
      const bool step2 = StepTest(MoveGrid2, c2, r2, d2, dx, dy);
      if (step2) {
        f.Move2DX = static_cast<std::int8_t>(dx);
        f.Move2DY = static_cast<std::int8_t>(dy);
        f.LastSecondDir1 = f.Dir1;
      }
      f.Move2Col = static_cast<std::int8_t>(c2);
      f.Move2Row = static_cast<std::int8_t>(r2);
      f.ScorePenalty = reaches(f.Move2Col) ? 272 : 0;           // S3
      if (!step2) continue;                                      // S4
      for (int d3 = 1; d3 <= 8; ++d3) {                          // S5
        f.Dir3 = static_cast<std::uint8_t>(d3);
        CopyGrid(MoveGrid2, MoveGrid3);                          // T1
        int c3 = f.Move2Col, r3 = f.Move2Row;                    // T2
        const bool step3 = StepTest(MoveGrid3, c3, r3, d3, dx, dy);
        if (step3) {
          f.Move3DX = static_cast<std::int8_t>(dx);
          f.Move3DY = static_cast<std::int8_t>(dy);
          f.ThirdStepSeen = 1;
        }
        f.Move3Col = static_cast<std::int8_t>(c3);
        f.Move3Row = static_cast<std::int8_t>(r3);
        if (f.ScorePenalty != 272) f.ScorePenalty = reaches(f.Move3Col) ? 171 : 0;  // T3
        if (!step3 && f.ScorePenalty < 150) continue;                              // T4
        if (!FreeNeighbourTest(MoveGrid3, f.Move3Col, f.Move3Row)) {               // T5
          f.ComputerTurnComplete = 0;
          choose();
          return;
        }
        f.ReplyMinDX = 120;                                                         // T6
        ReplySearch(f);
        if (f.ReplyHas3 == 0 || f.ReplyHas2 == 0) {                                // T7
          choose();
          return;
        }
        if (f.ReplySafe == 0 && f.MoveTally != 1.0 && f.ScorePenalty < 150) f.ScorePenalty = 70;  // T8
        if (!step3) continue;                                                       // T9
        if (f.ReplySafe == 1) {                                                     // T10
          f.BookCount = static_cast<std::uint8_t>(f.BookCount + 1);
          const bool a = f.TurnCount == 1 && f.LimeGoals + f.KickoffGiven == f.BookCount &&
                         f.LimeGoals < 26;
          const bool b = f.TurnCount == 2 && f.BookCount == f.AquaGoals + 1 && f.AquaGoals < 26;
          if (a || b) {
            f.OpeningDir1 = f.Dir1;
            f.OpeningDir2 = f.Dir2;
            f.OpeningDir3 = f.Dir3;
            f.OpeningMade = 1;
            return;
          }
        }
        Score(f);                                                                   // T11
      }
    }
  }
}

void Opponent::Score(Game& f) {
  int score = f.Move1DX + f.Move2DX + f.Move3DX - f.ScorePenalty;
  if (f.GameMode == '=') score += f.ReplyMinDX;
  const int row = f.Move1DY + f.Move2DY + f.Move3DY;
  if (f.FallbackSeen == 0 || score > f.FallbackScore ||
      (score == f.FallbackScore && std::abs(f.FromY + row) < std::abs(f.FromY + f.FallbackRowSum))) {
    f.FallbackDir1 = f.Dir1;
    f.FallbackDir2 = f.Dir2;
    f.FallbackDir3 = f.Dir3;
    f.FallbackScore = score;
    f.FallbackRowSum = static_cast<std::int8_t>(row);
    f.FallbackSeen = 1;
  }
  if (score > f.BestScore ||
      (score == f.BestScore && std::abs(f.FromY + row) < std::abs(f.FromY + f.BestRowSum))) {
    f.BestDir1 = f.Dir1;
    f.BestDir2 = f.Dir2;
    f.BestDir3 = f.Dir3;
    f.BestScore = score;
    f.BestRowSum = static_cast<std::int8_t>(row);
    if (f.MoveTally == 1.0) {
      f.BestScore = -430;
      f.BestRowSum = 0;
    }
  }
}

void Opponent::DrawLimeCorners(Game& f) {
  f.picture.Draw(626, 3, f.PlainFlagBmp);
  f.picture.Draw(626, 466, f.PlainFlagBmp);
  f.picture.Draw(3, 3, f.PlainFlagBmp);
  f.picture.Draw(3, 466, f.PlainFlagBmp);
  f.picture.Draw(626, 3, f.LimeFlagBmp);
  f.picture.Draw(626, 466, f.LimeFlagBmp);
}

void Opponent::Play(Game& f) {
  CopyGrid(BaseGrid, MoveGrid1);
  CopyGrid(MoveGrid1, MoveGrid2);
  CopyGrid(MoveGrid2, MoveGrid3);
  f.Move1Col = f.Move1Row = f.Move2Col = f.Move2Row = f.Move3Col = f.Move3Row = 8;
  if (f.BestDir1 >= 1 && f.BestDir1 <= 8) {
    f.Move1DX = static_cast<std::int8_t>(kDXs[f.BestDir1]);
    f.Move1DY = static_cast<std::int8_t>(kDYs[f.BestDir1]);
  }
  if (f.BestDir2 >= 1 && f.BestDir2 <= 8) {
    f.Move2DX = static_cast<std::int8_t>(kDXs[f.BestDir2]);
    f.Move2DY = static_cast<std::int8_t>(kDYs[f.BestDir2]);
  }
  if (f.BestDir3 >= 1 && f.BestDir3 <= 8) {
    f.Move3DX = static_cast<std::int8_t>(kDXs[f.BestDir3]);
    f.Move3DY = static_cast<std::int8_t>(kDYs[f.BestDir3]);
  }
  f.StepsInTurn = 0;
  auto stopEarly = [&f]() {
    f.ComputerTurnComplete = 0;
    f.StepsInTurn = 0;
    const Color col = f.Side == 3 ? clAqua : clLime;
    const int x = 320 + f.BallX, y = 224 + f.BallY;
    f.picture.SetPixel(x - 1, y - 1, col);
    f.picture.SetPixel(x - 1, y, col);
    f.picture.SetPixel(x, y - 1, col);
    f.picture.SetPixel(x, y, col);
  };
  for (int n = 1; n <= 3; ++n) {
    if (n == 1) {
      f.FromX = f.BallX + f.Move1DX;
      f.FromY = f.BallY + f.Move1DY;
    } else if (n == 2) {
      if (f.BestDir2 == 0 && !(f.LastSecondDir1 != 0 && f.LastSecondDir1 == f.LastFirstDir1)) {
        stopEarly();
        return;
      }
      const int tx = f.FromX + 319 + f.Move2DX, ty = f.FromY + 223 + f.Move2DY;
      auto used = [&f](int x, int y) {
        return f.picture.Pixel(x, y) == clAqua || f.picture.Pixel(x, y) == clLime;
      };
      const bool isFree = !used(tx, ty) && !used(tx + 1, ty) && !used(tx, ty + 1) && !used(tx + 1, ty + 1);
      const int mx = f.FromX + 319 + f.Move2DX / 2, my = f.FromY + 223 + f.Move2DY / 2;
      const bool black = f.picture.Pixel(mx, my) == clBlack && f.picture.Pixel(mx + 1, my) == clBlack &&
                         f.picture.Pixel(mx, my + 1) == clBlack && f.picture.Pixel(mx + 1, my + 1) == clBlack;
      const bool mouth = tx < 10 && ty > 186 && ty < 279;
      const bool allowed = ty > 10 && (mouth || (isFree && (f.Move2DX == 0 || f.Move2DY == 0 || black)));
      if (!allowed) {
        stopEarly();
        return;
      }
      f.FromX += f.Move2DX;
      f.FromY += f.Move2DY;
    } else {
      f.FromX += f.Move3DX;
      f.FromY += f.Move3DY;
    }
    f.picture.PenColor = f.Side == 3 ? clAqua : clLime;
    f.picture.MoveTo(f.BallX + 320, f.BallY + 224);
    f.picture.LineTo(f.FromX + 320, f.FromY + 224);
    f.picture.MoveTo(f.BallX + 319, f.BallY + 223);
    f.picture.LineTo(f.FromX + 319, f.FromY + 223);
    f.picture.MoveTo(f.BallX + 320, f.BallY + 223);
    f.picture.LineTo(f.FromX + 320, f.FromY + 223);
    f.picture.MoveTo(f.BallX + 319, f.BallY + 224);
    f.picture.LineTo(f.FromX + 319, f.FromY + 224);
    f.StepsInTurn += 1;
    f.BallX = f.FromX;
    f.BallY = f.FromY;
    if (f.BallX == 320) { f.ComputerOutcome = 1; return; }
    if (f.BallX == -320) { f.ComputerOutcome = 2; return; }
    if (n == 2 && f.ThirdStepSeen == 0) {
      stopEarly();
      return;
    }
  }
  const Color col = f.Side == 3 ? clAqua : clLime;
  f.picture.PenColor = col;
  f.picture.BrushColor = col;
  const int bx = 320 + f.BallX, by = 224 + f.BallY;
  f.picture.Ellipse(bx - 1, by - 1, bx + 1, by + 1);
  f.picture.Ellipse(bx - 2, by - 2, bx + 2, by + 2);
  f.picture.Ellipse(bx - 3, by - 3, bx + 3, by + 3);
  f.Side = f.Side == 2 ? 3 : 2;
  f.StepsInTurn = 0;
  if (f.ComputerTurnComplete == 0) {
    FreeKick(f);
    f.ComputerTurnComplete = f.KickLoopEnded == 1 ? 0 : 1;
  }
  DrawLimeCorners(f);
}

}  // namespace corv::ref
