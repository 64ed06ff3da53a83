/*
 * Chooses and plays one computer turn of up to three steps, working on text grids copied from the
 * picture. ComputerTurn takes a Snapshot centred on the ball, Search tries the step triples on
 * copies of it and rates them through ReplySearch and Score, and Play draws the chosen line on the
 * picture. Results pass between these stages through the game's Scratch and Results fields, so the
 * resets in ComputerTurn must come before Search, and Search before Play. When the line ends where
 * no step is left, Play hands over to FreeKick.
 */
#include <cstdlib>

#include "opponent/reference_opponent.h"

namespace corv::ref {

namespace {
// Indexed by direction 1 to 8: right, up-right, down-right, up, down, up-left, down-left, left. Y
// grows downwards, and entry 0 means no step. The order matters, because the searches try
// directions in this order and some of them stop at the first hit.
constexpr int kDXs[9] = {0, 16, 16, 16, 0, 0, -16, -16, -16};
constexpr int kDYs[9] = {0, 0, -16, 16, -16, 16, -16, 16, 0};

// Fuchsia and black both end up as kOtherPoint.
char Translate(Color c) {
  if (c == clLime) return kLimePoint;
  if (c == clSilver) return kFreePoint;
  if (c == clBlue) return kBorderPoint;
  if (c == clAqua) return kAquaPoint;
  return kOtherPoint;
}
}  // namespace

void CopyGrid(const Grid& from, Grid& to) {
  for (int i = 1; i <= 30; ++i) to.t[i] = from.t[i];
}

// Straight steps need a free target point; diagonal ones also need an open centre between the two
// points. From (8, 8), direction 2 reads centre (7, 8) and point (7, 9), then leaves col 9, row 7,
// dx 16 and dy -16. Reads outside the window give kOtherPoint, so a step over its edge is refused.
bool StepTest(Grid& g, int& col, int& row, int dir, int& dx, int& dy) {
  const int C = col, R = row;
  if (C < 1 || C > 15 || R < 1 || R > 15) return false;
  bool ok = false;
  int nc = C, nr = R;
  switch (dir) {
    case 1:
      ok = g.P(R, C + 1) == kFreePoint;
      // The target becomes aqua whichever side is being simulated, so later steps of the same line
      // cannot enter it again.
      if (ok) { g.SetP(R, C + 1, kAquaPoint); nc = C + 1; }
      break;
    case 2:
      ok = g.Q(R - 1, C) == kOpenCentre && g.P(R - 1, C + 1) == kFreePoint;
      // Marking the centre crossed also blocks the other diagonal through the same cell.
      if (ok) { g.SetQ(R - 1, C, kCrossedCentre); g.SetP(R - 1, C + 1, kAquaPoint); nc = C + 1; nr = R - 1; }
      break;
    case 3:
      ok = g.Q(R, C) == kOpenCentre && g.P(R + 1, C + 1) == kFreePoint;
      if (ok) { g.SetQ(R, C, kCrossedCentre); g.SetP(R + 1, C + 1, kAquaPoint); nc = C + 1; nr = R + 1; }
      break;
    case 4:
      ok = g.P(R - 1, C) == kFreePoint;
      if (ok) { g.SetP(R - 1, C, kAquaPoint); nr = R - 1; }
      break;
    case 5:
      ok = g.P(R + 1, C) == kFreePoint;
      if (ok) { g.SetP(R + 1, C, kAquaPoint); nr = R + 1; }
      break;
    case 6:
      ok = g.Q(R - 1, C - 1) == kOpenCentre && g.P(R - 1, C - 1) == kFreePoint;
      if (ok) { g.SetQ(R - 1, C - 1, kCrossedCentre); g.SetP(R - 1, C - 1, kAquaPoint); nc = C - 1; nr = R - 1; }
      break;
    case 7:
      ok = g.Q(R, C - 1) == kOpenCentre && g.P(R + 1, C - 1) == kFreePoint;
      if (ok) { g.SetQ(R, C - 1, kCrossedCentre); g.SetP(R + 1, C - 1, kAquaPoint); nc = C - 1; nr = R + 1; }
      break;
    case 8:
      ok = g.P(R, C - 1) == kFreePoint;
      if (ok) { g.SetP(R, C - 1, kAquaPoint); nc = C - 1; }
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

// Each direction is tried on a fresh copy, since a successful StepTest marks the grid.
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
      // Places past a text's length become '\0' instead of the kOtherPoint that P would return, so
      // an unfilled grid stays distinguishable.
      a.SetPoint(r, c, g.t[2 * r - 1].len >= c ? g.P(r, c) : '\0');
      a.SetCentre(r, c, g.t[2 * r].len >= c ? g.Q(r, c) : '\0');
    }
  return a;
}

// Every text comes back 15 characters long, even where the source holds '\0'; ToAiGrid turns those
// into '\0' again.
Grid FromAiGrid(const AiGrid& a) {
  Grid g;
  for (int r = 1; r <= 15; ++r)
    for (int c = 1; c <= 15; ++c) {
      g.t[2 * r - 1].Append(a.Point(r, c));
      g.t[2 * r].Append(a.Centre(r, c));
    }
  return g;
}

// Only these two grids are handed back; the line and reply grids are working copies.
void Opponent::Export(Game& f) const {
  Computer(f).Inputs.KickGrid = ToAiGrid(KickGrid);
  Computer(f).Inputs.BaseGrid = ToAiGrid(BaseGrid);
}

// Reads a window of 15 by 15 points with the marker at (8, 8) and spreads it to all the turn's
// grids. LineGrid1 must be emptied first because its texts are filled with Append.
void Opponent::Snapshot(Game& f) {
  Computer(f).Inputs.LeftGoalColumn = kNoGoalColumn;
  LineGrid1.Empty();
  LineGrid2.Empty();
  LineGrid3.Empty();
  ReplyGrid1.Empty();
  ReplyGrid2.Empty();
  ReplyGrid3.Empty();
  for (int R = 1; R <= 15; ++R) {
    for (int C = 1; C <= 15; ++C) {
      const int X = 320 + Match(f).MarkerX + 16 * (C - 8);
      const int Y = 224 + Match(f).MarkerY + 16 * (R - 8);
      char ch = Translate(Pic(f).Pixel(X - 1, Y - 1));
      // The picture is overruled in three places: points beyond the right edge, and both goal
      // mouths, count as free. On the 16-pixel raster the mouth covers Y 192 to 272.
      if (X - 1 > 642) ch = kFreePoint;
      if (X < 10 && Y - 1 > 186 && Y - 1 < 279) ch = kFreePoint;
      if (X > 630 && X < 650 && Y - 1 > 186 && Y - 1 < 279) ch = kFreePoint;
      LineGrid1.t[2 * R - 1].Append(ch);
      // With MarkerX at -272, X is 48 + 16 * (C - 8), so the left goal line is column 5. It stays
      // kNoGoalColumn when the window does not reach that far.
      if (X == 0 && Computer(f).Inputs.LeftGoalColumn == kNoGoalColumn && ch == kFreePoint) Computer(f).Inputs.LeftGoalColumn = static_cast<std::uint8_t>(C);
      char q = Translate(Pic(f).Pixel(X + 7, Y + 8));
      if (X + 7 > 642) q = kOpenCentre;
      LineGrid1.t[2 * R].Append(q);
    }
  }
  for (int R = 1; R <= 15; ++R) {
    // Assigning a whole text replaces its length too, which is why BaseGrid needs no Empty above.
    for (Grid* g : {&LineGrid2, &LineGrid3, &ReplyGrid1, &ReplyGrid2, &ReplyGrid3, &BaseGrid}) {
      g->t[2 * R - 1] = LineGrid1.t[2 * R - 1];
      g->t[2 * R] = LineGrid1.t[2 * R];
    }
  }
}

// Walks through lime's replies of up to three steps, depth first. Has2 and Has3 tell whether a
// second and a third step exist, Safe turns 0 if a reply reaches the left goal column or ends with
// no way on, and MinDX keeps the furthest leftward gain. The caller must set MinDX first, and
// LeftGoalColumn must belong to the same window as `from`.
void Opponent::ReplySearch(Game& f, const Grid& from, int col, int row) {
  auto reaches = [&f](int col) { return Computer(f).Inputs.LeftGoalColumn != kNoGoalColumn && col == Computer(f).Inputs.LeftGoalColumn; };
  // Has2 and Has3 are set even for a goal on the first step, so that callers do not take it for a
  // lack of replies. Three steps give at least -48, so -120 lies below any ordinary sum.
  auto danger = [&f]() {
    Computer(f).Scratch.Reply.Has3 = 1;
    Computer(f).Scratch.Reply.Has2 = 1;
    Computer(f).Scratch.Reply.Safe = 0;
    Computer(f).Scratch.Reply.MinDX = -120;
  };
  ReplyGrid1.Empty();
  ReplyGrid2.Empty();
  ReplyGrid3.Empty();
  Computer(f).Scratch.Reply.Has3 = 0;
  Computer(f).Scratch.Reply.Has2 = 0;
  for (int a = 1; a <= 8; ++a) {
    Computer(f).Scratch.Reply.Safe = 1;
    CopyGrid(from, ReplyGrid1);
    int c1 = col, r1 = row, dx1 = 0, dy = 0;
    ++ReplySteps;
    if (!StepTest(ReplyGrid1, c1, r1, a, dx1, dy)) continue;
    if (reaches(c1)) { danger(); return; }
    for (int b = 1; b <= 8; ++b) {
      CopyGrid(ReplyGrid1, ReplyGrid2);
      int c2 = c1, r2 = r1, dx2 = 0;
      ++ReplySteps;
      if (!StepTest(ReplyGrid2, c2, r2, b, dx2, dy)) continue;
      Computer(f).Scratch.Reply.Has2 = 1;
      if (reaches(c2)) { danger(); return; }
      for (int c = 1; c <= 8; ++c) {
        CopyGrid(ReplyGrid2, ReplyGrid3);
        int c3 = c2, r3 = r2, dx3 = 0;
        ++ReplySteps;
        if (!StepTest(ReplyGrid3, c3, r3, c, dx3, dy)) continue;
        Computer(f).Scratch.Reply.Has3 = 1;
        if (reaches(c3)) { danger(); return; }
        // A third step with no way on ends the search like a goal does, but leaves LeftGoalColumn
        // out of it.
        if (!FreeNeighbourTest(ReplyGrid3, c3, r3)) {
          Computer(f).Scratch.Reply.Safe = 0;
          Computer(f).Scratch.Reply.MinDX = -120;
          return;
        }
        const int S = dx1 + dx2 + dx3;
        if (S < Computer(f).Scratch.Reply.MinDX) Computer(f).Scratch.Reply.MinDX = S;
      }
    }
  }
  // Reached only if no reply returned early, so Safe is 0 exactly when one did.
  Computer(f).Scratch.Reply.Safe = 1;
}

// Prepares the shared fields, searches, settles which line to play and plays it. MoveTally is
// raised before the search, so 1.0 means the first move there.
void Opponent::ComputerTurn(Game& f) {
  Match(f).TurnCount = static_cast<std::uint8_t>(Match(f).TurnCount + 1);
  Match(f).MoveTally += 1.0;
  Match(f).MarkerX = Match(f).FromX;  // the turn begins at the ball
  Match(f).MarkerY = Match(f).FromY;
  Computer(f).Results.AnyFirstStep = 0;
  Computer(f).Scratch.BookCount = 0;
  Computer(f).Results.ThirdStepSeen = 0;
  Snapshot(f);
  Match(f).ComputerOutcome = ComputerOutcome::NoGoal;
  // A line normally has to score above -120 to become Best. An own goal on the third step gives at
  // most 48 - 171 = -123 outside Advanced, so it can only be the fallback.
  Computer(f).Scratch.BestScore = -120;
  Computer(f).Scratch.BestRowSum = 0;
  Computer(f).Results.Best[0] = Computer(f).Results.Best[1] = Computer(f).Results.Best[2] = 0;
  Computer(f).Results.Opening[0] = Computer(f).Results.Opening[1] = Computer(f).Results.Opening[2] = Computer(f).Results.OpeningMade = 0;
  // Clearing this flag is enough to retire the old fallback, because Score then accepts the first
  // line it sees.
  Computer(f).Results.FallbackSeen = 0;
  Computer(f).Results.LastFirstDir = Computer(f).Results.LastSecondStepFirstDir = 0;
  Search(f);
  // An opening line overrides whatever Score had picked before it.
  if (Computer(f).Results.OpeningMade == 1) {
    Computer(f).Results.Best[0] = Computer(f).Results.Opening[0];
    Computer(f).Results.Best[1] = Computer(f).Results.Opening[1];
    Computer(f).Results.Best[2] = Computer(f).Results.Opening[2];
  }
  // The fallback has no lower limit, so it supplies a line when every scored one was too poor for
  // Best.
  if (Computer(f).Results.Best[0] == 0 && Computer(f).Results.ThirdStepSeen == 1 && Computer(f).Results.FallbackSeen == 1) {
    Computer(f).Results.Best[0] = Computer(f).Results.Fallback[0];
    Computer(f).Results.Best[1] = Computer(f).Results.Fallback[1];
    Computer(f).Results.Best[2] = Computer(f).Results.Fallback[2];
  }
  // With no first step possible, the turn ends without drawing or changing sides.
  if (Computer(f).Results.AnyFirstStep == 0) return;
  Play(f);
}

// Tries the step triples in direction order, each level working on a copy of the grid above it.
// Three cases end the search at once: a line that ends with no way on, one that leaves lime
// without a full reply, and an opening line. Other complete lines go to Score.
void Opponent::Search(Game& f) {
  auto reaches = [&f](int col) { return Computer(f).Inputs.LeftGoalColumn != kNoGoalColumn && col == Computer(f).Inputs.LeftGoalColumn; };
  auto choose = [&f]() {
    Computer(f).Results.Best[0] = Computer(f).Scratch.Trial[0].Dir;
    Computer(f).Results.Best[1] = Computer(f).Scratch.Trial[1].Dir;
    Computer(f).Results.Best[2] = Computer(f).Scratch.Trial[2].Dir;
  };
  for (int d1 = 1; d1 <= 8; ++d1) {
    Computer(f).Scratch.Trial[0].Dir = static_cast<std::uint8_t>(d1);
    Match(f).ComputerTurnComplete = 1;                                  // F1
    CopyGrid(BaseGrid, LineGrid1);                               // F2
    int c = 8, r = 8, dx = 0, dy = 0;                            // F3
    if (StepTest(LineGrid1, c, r, d1, dx, dy)) {
      Computer(f).Scratch.Trial[0].DX = static_cast<std::int8_t>(dx);
      Computer(f).Scratch.Trial[0].DY = static_cast<std::int8_t>(dy);
      Computer(f).Results.AnyFirstStep = 1;
      Computer(f).Results.LastFirstDir = Computer(f).Scratch.Trial[0].Dir;
    }
    const bool step1 = c != 8 || r != 8;
    Computer(f).Scratch.Trial[0].Col = static_cast<std::int8_t>(c);
    Computer(f).Scratch.Trial[0].Row = static_cast<std::int8_t>(r);
    if (reaches(Computer(f).Scratch.Trial[0].Col)) {                                   // F4
      // The penalty shrinks the later the own goal comes: 373 on the first step, 272 on the
      // second, 171 on the third.
      Computer(f).Scratch.ScorePenalty = 373;
      Score(f);
      continue;
    }
    Computer(f).Scratch.ScorePenalty = 0;                                          // F5
    if (!step1) continue;
    for (int d2 = 1; d2 <= 8; ++d2) {                            // F6
      Computer(f).Scratch.Trial[1].Dir = static_cast<std::uint8_t>(d2);
      CopyGrid(LineGrid1, LineGrid2);                            // S1
      int c2 = Computer(f).Scratch.Trial[0].Col, r2 = Computer(f).Scratch.Trial[0].Row;                      // S2
      const bool step2 = StepTest(LineGrid2, c2, r2, d2, dx, dy);
      if (step2) {
        Computer(f).Scratch.Trial[1].DX = static_cast<std::int8_t>(dx);
        Computer(f).Scratch.Trial[1].DY = static_cast<std::int8_t>(dy);
        Computer(f).Results.LastSecondStepFirstDir = Computer(f).Scratch.Trial[0].Dir;
      }
      Computer(f).Scratch.Trial[1].Col = static_cast<std::int8_t>(c2);
      Computer(f).Scratch.Trial[1].Row = static_cast<std::int8_t>(r2);
      Computer(f).Scratch.ScorePenalty = reaches(Computer(f).Scratch.Trial[1].Col) ? 272 : 0;           // S3
      if (!step2) continue;                                      // S4
      for (int d3 = 1; d3 <= 8; ++d3) {                          // S5
        Computer(f).Scratch.Trial[2].Dir = static_cast<std::uint8_t>(d3);
        CopyGrid(LineGrid2, LineGrid3);                          // T1
        int c3 = Computer(f).Scratch.Trial[1].Col, r3 = Computer(f).Scratch.Trial[1].Row;                    // T2
        const bool step3 = StepTest(LineGrid3, c3, r3, d3, dx, dy);
        if (step3) {
          Computer(f).Scratch.Trial[2].DX = static_cast<std::int8_t>(dx);
          Computer(f).Scratch.Trial[2].DY = static_cast<std::int8_t>(dy);
          Computer(f).Results.ThirdStepSeen = 1;
        }
        Computer(f).Scratch.Trial[2].Col = static_cast<std::int8_t>(c3);
        Computer(f).Scratch.Trial[2].Row = static_cast<std::int8_t>(r3);
        // A 272 from the second step holds for all third steps. Anything else is worked out
        // afresh, which also clears a 70 left by the previous third step.
        if (Computer(f).Scratch.ScorePenalty != 272) Computer(f).Scratch.ScorePenalty = reaches(Computer(f).Scratch.Trial[2].Col) ? 171 : 0;  // T3
        // A blocked third step gets past this only with a penalty of 272. It can still end the
        // search in T5 or T7, but T9 drops it before scoring.
        if (!step3 && Computer(f).Scratch.ScorePenalty < 150) continue;                              // T4
        // The line ends where no further step exists. Clearing ComputerTurnComplete makes Play
        // follow it with a free kick.
        if (!FreeNeighbourTest(LineGrid3, Computer(f).Scratch.Trial[2].Col, Computer(f).Scratch.Trial[2].Row)) {               // T5
          Match(f).ComputerTurnComplete = 0;
          choose();
          return;
        }
        // ReplySearch only lowers MinDX, so it starts above the largest possible sum of 48.
        Computer(f).Scratch.Reply.MinDX = 120;                                                         // T6
        ReplySearch(f, LineGrid3, Computer(f).Scratch.Trial[2].Col, Computer(f).Scratch.Trial[2].Row);
        // Lime cannot complete three steps after this line, so it is taken without comparing
        // scores.
        if (Computer(f).Scratch.Reply.Has3 == 0 || Computer(f).Scratch.Reply.Has2 == 0) {                                // T7
          choose();
          return;
        }
        // Outside Advanced, an unsafe line gaining 48 scores -22: worse than a safe line gaining
        // 0, but better than a safe one losing 48. In Advanced, MinDX of -120 takes it down to
        // -142.
        if (Computer(f).Scratch.Reply.Safe == 0 && Match(f).MoveTally != 1.0 && Computer(f).Scratch.ScorePenalty < 150) Computer(f).Scratch.ScorePenalty = 70;  // T8
        if (!step3) continue;                                                       // T9
        // BookCount numbers the safe lines in search order, and the goal count selects one of
        // them. On turn 1 with LimeGoals 2 and KickoffGiven 1, the third safe line is played. A
        // target of 0 never matches, since counting starts at 1.
        if (Computer(f).Scratch.Reply.Safe == 1) {                                                     // T10
          Computer(f).Scratch.BookCount = static_cast<std::uint8_t>(Computer(f).Scratch.BookCount + 1);
          const bool a = Match(f).TurnCount == 1 && Match(f).LimeGoals + Match(f).KickoffGiven == Computer(f).Scratch.BookCount &&
                         Match(f).LimeGoals < 26;
          const bool b = Match(f).TurnCount == 2 && Computer(f).Scratch.BookCount == Match(f).AquaGoals + 1 && Match(f).AquaGoals < 26;
          if (a || b) {
            Computer(f).Results.Opening[0] = Computer(f).Scratch.Trial[0].Dir;
            Computer(f).Results.Opening[1] = Computer(f).Scratch.Trial[1].Dir;
            Computer(f).Results.Opening[2] = Computer(f).Scratch.Trial[2].Dir;
            Computer(f).Results.OpeningMade = 1;
            return;
          }
        }
        Score(f);                                                                   // T11
      }
    }
  }
}

// Rates the line in Trial by its gain to the right minus the penalty; Advanced also adds lime's
// furthest leftward reply. Fallback and Best are kept separately, with the same tie rule.
void Opponent::Score(Game& f) {
  int score = Computer(f).Scratch.Trial[0].DX + Computer(f).Scratch.Trial[1].DX + Computer(f).Scratch.Trial[2].DX - Computer(f).Scratch.ScorePenalty;
  if (Match(f).Mode == GameMode::Advanced) score += Computer(f).Scratch.Reply.MinDX;
  const int row = Computer(f).Scratch.Trial[0].DY + Computer(f).Scratch.Trial[1].DY + Computer(f).Scratch.Trial[2].DY;
  // Ties go to the line ending nearer the middle row. With FromY 32, a row sum of -32 ends at 0
  // and beats a row sum of 0, which ends at 32.
  if (Computer(f).Results.FallbackSeen == 0 || score > Computer(f).Scratch.FallbackScore ||
      (score == Computer(f).Scratch.FallbackScore && std::abs(Match(f).FromY + row) < std::abs(Match(f).FromY + Computer(f).Scratch.FallbackRowSum))) {
    Computer(f).Results.Fallback[0] = Computer(f).Scratch.Trial[0].Dir;
    Computer(f).Results.Fallback[1] = Computer(f).Scratch.Trial[1].Dir;
    Computer(f).Results.Fallback[2] = Computer(f).Scratch.Trial[2].Dir;
    Computer(f).Scratch.FallbackScore = score;
    Computer(f).Scratch.FallbackRowSum = static_cast<std::int8_t>(row);
    Computer(f).Results.FallbackSeen = 1;
  }
  if (score > Computer(f).Scratch.BestScore ||
      (score == Computer(f).Scratch.BestScore && std::abs(Match(f).FromY + row) < std::abs(Match(f).FromY + Computer(f).Scratch.BestRowSum))) {
    Computer(f).Results.Best[0] = Computer(f).Scratch.Trial[0].Dir;
    Computer(f).Results.Best[1] = Computer(f).Scratch.Trial[1].Dir;
    Computer(f).Results.Best[2] = Computer(f).Scratch.Trial[2].Dir;
    Computer(f).Scratch.BestScore = score;
    Computer(f).Scratch.BestRowSum = static_cast<std::int8_t>(row);
    // On the first move the bar drops to -430 after each accepted line, so the last line above
    // that wins, not the highest-scoring one.
    if (Match(f).MoveTally == 1.0) {
      Computer(f).Scratch.BestScore = -430;
      Computer(f).Scratch.BestRowSum = 0;
    }
  }
}

// Plain goes on all four corners first, then Lime covers the two on the right; the order decides
// what stays visible.
void Opponent::DrawLimeCorners(Game& f) {
  Pic(f).Draw(626, 3, FlagsOf(f).Plain);
  Pic(f).Draw(626, 466, FlagsOf(f).Plain);
  Pic(f).Draw(3, 3, FlagsOf(f).Plain);
  Pic(f).Draw(3, 466, FlagsOf(f).Plain);
  Pic(f).Draw(626, 3, FlagsOf(f).Lime);
  Pic(f).Draw(626, 466, FlagsOf(f).Lime);
}

// Draws the chosen steps one by one and updates ball, outcome and side. A direction of 0 in Best
// leaves the DX and DY that Search last stored for that step.
void Opponent::Play(Game& f) {
  CopyGrid(BaseGrid, LineGrid1);
  CopyGrid(LineGrid1, LineGrid2);
  CopyGrid(LineGrid2, LineGrid3);
  Computer(f).Scratch.Trial[0].Col = Computer(f).Scratch.Trial[0].Row = Computer(f).Scratch.Trial[1].Col = Computer(f).Scratch.Trial[1].Row = Computer(f).Scratch.Trial[2].Col = Computer(f).Scratch.Trial[2].Row = 8;
  if (Computer(f).Results.Best[0] >= 1 && Computer(f).Results.Best[0] <= 8) {
    Computer(f).Scratch.Trial[0].DX = static_cast<std::int8_t>(kDXs[Computer(f).Results.Best[0]]);
    Computer(f).Scratch.Trial[0].DY = static_cast<std::int8_t>(kDYs[Computer(f).Results.Best[0]]);
  }
  if (Computer(f).Results.Best[1] >= 1 && Computer(f).Results.Best[1] <= 8) {
    Computer(f).Scratch.Trial[1].DX = static_cast<std::int8_t>(kDXs[Computer(f).Results.Best[1]]);
    Computer(f).Scratch.Trial[1].DY = static_cast<std::int8_t>(kDYs[Computer(f).Results.Best[1]]);
  }
  if (Computer(f).Results.Best[2] >= 1 && Computer(f).Results.Best[2] <= 8) {
    Computer(f).Scratch.Trial[2].DX = static_cast<std::int8_t>(kDXs[Computer(f).Results.Best[2]]);
    Computer(f).Scratch.Trial[2].DY = static_cast<std::int8_t>(kDYs[Computer(f).Results.Best[2]]);
  }
  Match(f).StepsInTurn = 0;
  // Ends the turn before three steps are made: the side stays the same, no free kick follows, and
  // a dot of two by two pixels marks the ball.
  auto stopEarly = [&f]() {
    Match(f).ComputerTurnComplete = 0;
    Match(f).StepsInTurn = 0;
    const Color col = Match(f).Side == Side::Aqua ? clAqua : clLime;
    const int x = 320 + Match(f).MarkerX, y = 224 + Match(f).MarkerY;
    Pic(f).SetPixel(x - 1, y - 1, col);
    Pic(f).SetPixel(x - 1, y, col);
    Pic(f).SetPixel(x, y - 1, col);
    Pic(f).SetPixel(x, y, col);
  };
  for (int n = 1; n <= 3; ++n) {
    if (n == 1) {
      Match(f).FromX = Match(f).MarkerX + Computer(f).Scratch.Trial[0].DX;
      Match(f).FromY = Match(f).MarkerY + Computer(f).Scratch.Trial[0].DY;
    } else if (n == 2) {
      // Without a chosen second step, the stored one may be used only if it was found after the
      // same first step that has just been played.
      if (Computer(f).Results.Best[1] == 0 && !(Computer(f).Results.LastSecondStepFirstDir != 0 && Computer(f).Results.LastSecondStepFirstDir == Computer(f).Results.LastFirstDir)) {
        stopEarly();
        return;
      }
      // The target is the block of two by two pixels whose top left corner is (tx, ty). From FromX
      // 0 with DX 16, tx is 335 and the half-way block starts at 327.
      const int tx = Match(f).FromX + 319 + Computer(f).Scratch.Trial[1].DX, ty = Match(f).FromY + 223 + Computer(f).Scratch.Trial[1].DY;
      auto used = [&f](int x, int y) {
        return Pic(f).Pixel(x, y) == clAqua || Pic(f).Pixel(x, y) == clLime;
      };
      const bool isFree = !used(tx, ty) && !used(tx + 1, ty) && !used(tx, ty + 1) && !used(tx + 1, ty + 1);
      const int mx = Match(f).FromX + 319 + Computer(f).Scratch.Trial[1].DX / 2, my = Match(f).FromY + 223 + Computer(f).Scratch.Trial[1].DY / 2;
      const bool black = Pic(f).Pixel(mx, my) == clBlack && Pic(f).Pixel(mx + 1, my) == clBlack &&
                         Pic(f).Pixel(mx, my + 1) == clBlack && Pic(f).Pixel(mx + 1, my + 1) == clBlack;
      const bool mouth = tx < 10 && ty > 186 && ty < 279;
      // Points in the left goal mouth are allowed whatever their colour. Elsewhere the block must
      // be unused, and a diagonal also needs a black centre; ty > 10 keeps the step off the top
      // edge.
      const bool allowed = ty > 10 && (mouth || (isFree && (Computer(f).Scratch.Trial[1].DX == 0 || Computer(f).Scratch.Trial[1].DY == 0 || black)));
      if (!allowed) {
        stopEarly();
        return;
      }
      Match(f).FromX += Computer(f).Scratch.Trial[1].DX;
      Match(f).FromY += Computer(f).Scratch.Trial[1].DY;
    } else {
      Match(f).FromX += Computer(f).Scratch.Trial[2].DX;
      Match(f).FromY += Computer(f).Scratch.Trial[2].DY;
    }
    // Four parallel lines make a stroke two pixels wide. They run from Marker to From, so Marker
    // may catch up only after drawing.
    Pic(f).PenColor = Match(f).Side == Side::Aqua ? clAqua : clLime;
    Pic(f).MoveTo(Match(f).MarkerX + 320, Match(f).MarkerY + 224);
    Pic(f).LineTo(Match(f).FromX + 320, Match(f).FromY + 224);
    Pic(f).MoveTo(Match(f).MarkerX + 319, Match(f).MarkerY + 223);
    Pic(f).LineTo(Match(f).FromX + 319, Match(f).FromY + 223);
    Pic(f).MoveTo(Match(f).MarkerX + 320, Match(f).MarkerY + 223);
    Pic(f).LineTo(Match(f).FromX + 320, Match(f).FromY + 223);
    Pic(f).MoveTo(Match(f).MarkerX + 319, Match(f).MarkerY + 224);
    Pic(f).LineTo(Match(f).FromX + 319, Match(f).FromY + 224);
    Match(f).StepsInTurn += 1;
    Match(f).MarkerX = Match(f).FromX;
    Match(f).MarkerY = Match(f).FromY;
    // A goal line ends the turn at once, before the side changes or the corners are redrawn.
    if (Match(f).MarkerX == 320) { Match(f).ComputerOutcome = ComputerOutcome::RightGoalLine; return; }
    if (Match(f).MarkerX == -320) { Match(f).ComputerOutcome = ComputerOutcome::LeftGoalLine; return; }
    // If Search never found a third step, Trial[2] holds nothing from this turn, so play stops
    // after two.
    if (n == 2 && Computer(f).Results.ThirdStepSeen == 0) {
      stopEarly();
      return;
    }
  }
  // The colour is taken before the side changes, so the ball keeps the colour of the side that
  // moved.
  const Color col = Match(f).Side == Side::Aqua ? clAqua : clLime;
  Pic(f).PenColor = col;
  Pic(f).BrushColor = col;
  const int bx = 320 + Match(f).MarkerX, by = 224 + Match(f).MarkerY;
  Pic(f).Ellipse(bx - 1, by - 1, bx + 1, by + 1);
  Pic(f).Ellipse(bx - 2, by - 2, bx + 2, by + 2);
  Pic(f).Ellipse(bx - 3, by - 3, bx + 3, by + 3);
  Match(f).Side = OtherSide(Match(f).Side);
  Match(f).StepsInTurn = 0;
  // Search cleared the flag because the line ran into a dead end. After the free kicks the turn
  // counts as complete, unless they were cut off for repeating.
  if (Match(f).ComputerTurnComplete == 0) {
    FreeKick(f);
    Match(f).ComputerTurnComplete = Computer(f).Results.KickLoopEnded == 1 ? 0 : 1;
  }
  DrawLimeCorners(f);
}

}  // namespace corv::ref
