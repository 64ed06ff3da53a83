// The computer opponent on small hand-made boards whose answers follow from the rules.
#include <gtest/gtest.h>

#include "parts.h"
#include "opponent/compare.h"
#include "opponent/fixture.h"
#include "opponent/grid_step.h"
#include "opponent/reference_opponent.h"

namespace corv {
namespace {

using test::NewTestGame;
using test::PaintLatticePoint;

// A Novice or Advanced rally on a fresh field with the aqua side to move, past the computer's
// first turn (so neither the opening rule nor the first-turn rule applies).
std::unique_ptr<Game> AquaToMove(int mode_key) {
  auto f = NewTestGame();
  f->OnKey(mode_key);
  Match(f).Side = Side::Aqua;
  Match(f).BallFree = 1;
  Match(f).MoveTally = 4;
  Match(f).TurnCount = 5;
  return f;
}

// Runs the game's turn and the plain one on copies of `f`; they must agree in everything.
void ExpectSameTurn(const Game& f) {
  Game fast = f, plain = f;
  Computer(fast).PlayTurn(PitchOf(fast));
  ref::ReferenceTurn(plain);
  EXPECT_EQ(test::Differences(fast, plain), "");
}

TEST(Snapshot, OpenFieldAroundTheCentreSpot) {
  auto f = AquaToMove(test::kVkF1);
  Computer(f).TakeSnapshot(Pic(f), Match(f).MarkerX, Match(f).MarkerY);
  for (int r = 1; r <= 15; ++r)
    for (int c = 1; c <= 15; ++c) {
      if (r != 8 || c != 8) {
        EXPECT_EQ(Computer(f).Inputs.BaseGrid.Point(r, c), kFreePoint) << r << "," << c;
      }
      EXPECT_EQ(Computer(f).Inputs.BaseGrid.Centre(r, c), kOpenCentre) << r << "," << c;
    }
  EXPECT_NE(Computer(f).Inputs.BaseGrid.Point(8, 8), kFreePoint);
  EXPECT_EQ(Computer(f).Inputs.LeftGoalColumn, kNoGoalColumn);
}

TEST(Snapshot, GoalMouthsAndBeyondTheEdges) {
  auto f = AquaToMove(test::kVkF1);
  Match(f).MarkerX = -256;  // the left goal line is column 4 of the window
  Match(f).MarkerY = 0;
  Computer(f).TakeSnapshot(Pic(f), Match(f).MarkerX, Match(f).MarkerY);
  EXPECT_EQ(Computer(f).Inputs.LeftGoalColumn, 4);
  EXPECT_EQ(Computer(f).Inputs.BaseGrid.Point(8, 4), kFreePoint);   // mouth row, pixels outside the picture
  EXPECT_EQ(Computer(f).Inputs.BaseGrid.Point(8, 3), kFreePoint);   // behind the goal line
  EXPECT_EQ(Computer(f).Inputs.BaseGrid.Point(3, 4), kOtherPoint);   // goal line outside the mouth (y = 144)
  EXPECT_EQ(Computer(f).Inputs.BaseGrid.Point(3, 3), kOtherPoint);   // left of the picture outside the mouth
  Match(f).MarkerX = 304;
  Match(f).MarkerY = 0;
  Computer(f).TakeSnapshot(Pic(f), Match(f).MarkerX, Match(f).MarkerY);
  EXPECT_EQ(Computer(f).Inputs.BaseGrid.Point(1, 10), kFreePoint);  // right of the right goal line, any row
  EXPECT_EQ(Computer(f).Inputs.BaseGrid.Centre(1, 10), kOpenCentre);
  EXPECT_EQ(Computer(f).Inputs.BaseGrid.Point(8, 9), kFreePoint);   // right goal line, mouth row
  EXPECT_EQ(Computer(f).Inputs.BaseGrid.Point(3, 9), kBorderPoint);   // right goal line, border row
}

TEST(ComputerTurn, OpenFieldLines) {
  struct Case {
    int mode;
    int fromY;
    int d1, d2, d3;
    int bestScore;
  } cases[] = {
      {test::kVkF1, 0, 1, 1, 1, 48},
      {test::kVkF1, 32, 1, 2, 2, 48},
      {test::kVkF3, 0, 1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    auto f = AquaToMove(c.mode);
    Match(f).FromY = Match(f).MarkerY = c.fromY;
    PaintLatticePoint(Pic(f), 0, c.fromY, clAqua);
    ExpectSameTurn(*f);
    Computer(f).PlayTurn(PitchOf(f));
    EXPECT_EQ(Computer(f).Results.Best[0], c.d1);
    EXPECT_EQ(Computer(f).Results.Best[1], c.d2);
    EXPECT_EQ(Computer(f).Results.Best[2], c.d3);
    EXPECT_EQ(Computer(f).Scratch.BestScore, c.bestScore);
    EXPECT_EQ(Match(f).Side, Side::Lime);
    EXPECT_EQ(Match(f).ComputerTurnComplete, 1);
    EXPECT_EQ(Match(f).ComputerOutcome, ComputerOutcome::NoGoal);
    EXPECT_EQ(Match(f).MarkerX, 48);
    // Two-pixel-wide aqua steps and the turn mark at the end point.
    EXPECT_EQ(Pic(f).Pixel(330, 224 + c.fromY), clAqua);
    EXPECT_EQ(Pic(f).Pixel(330, 223 + c.fromY), clAqua);
    EXPECT_EQ(Pic(f).Pixel(368 + 2, 224 + Match(f).MarkerY), clAqua);
  }
}

TEST(ComputerTurn, SpaceStartsTheTurnAtTheBallNotAtTheCursorOrAnOldTurnStart) {
  auto f = AquaToMove(test::kVkF1);
  Match(f).TurnStartX = -64;  // stale: only a person's third step or free kick writes it
  Match(f).TurnStartY = -64;
  f->OnKey(test::kVkLeft);  // the cursor leaves the ball
  ASSERT_EQ(Match(f).MarkerX, -16);
  f->OnKey(test::kVkSpace);
  EXPECT_EQ(Match(f).MarkerX, 48);
  EXPECT_EQ(Match(f).MarkerY, 0);
  EXPECT_EQ(Pic(f).Pixel(330, 224), clAqua);
  EXPECT_EQ(Match(f).Side, Side::Lime);
}

TEST(ComputerTurn, FirstStepThroughTheRightGoalMouthScores) {
  auto f = AquaToMove(test::kVkF1);
  Match(f).FromX = 304;
  Match(f).FromY = 0;
  PaintLatticePoint(Pic(f), 304, 0, clLime);
  ExpectSameTurn(*f);
  f->OnKey(test::kVkSpace);
  EXPECT_EQ(Match(f).ComputerOutcome, ComputerOutcome::RightGoalLine);
  EXPECT_EQ(Match(f).AquaGoals, 1);
  EXPECT_EQ(Match(f).RallyOver, 1);
  EXPECT_EQ(Match(f).StepsInTurn, 1);
  EXPECT_EQ(Match(f).Side, Side::Lime);  // the next kickoff is the lime side's
}

TEST(ComputerTurn, NoFirstStepDrawsNothing) {
  auto f = AquaToMove(test::kVkF1);
  test::FillRect(Pic(f), 290, 190, 350, 260, clAqua);
  const auto before = Pic(f).Pixels();
  Computer(f).PlayTurn(PitchOf(f));
  EXPECT_EQ(Computer(f).Results.AnyFirstStep, 0);
  EXPECT_EQ(Match(f).ComputerOutcome, ComputerOutcome::NoGoal);
  EXPECT_EQ(Match(f).ComputerTurnComplete, 1);
  EXPECT_TRUE(Pic(f).Pixels() == before);
}

// A lime free point only reachable by a straight three-step line from the ball, whose end
// has no step left: the line is taken at once and the computer's free kick follows.
TEST(ComputerTurn, BlockedEndPointIsTakenAndTheKickFollows) {
  auto f = AquaToMove(test::kVkF1);
  test::FillRect(Pic(f), 250, 150, 400, 300, clAqua);
  for (int k = 1; k <= 3; ++k) PaintLatticePoint(Pic(f), 16 * k, 0, clSilver);
  ExpectSameTurn(*f);
  Computer(f).PlayTurn(PitchOf(f));
  EXPECT_EQ(Computer(f).Results.Best[0], 1);
  EXPECT_EQ(Computer(f).Results.Best[1], 1);
  EXPECT_EQ(Computer(f).Results.Best[2], 1);
  EXPECT_EQ(Match(f).ComputerTurnComplete, 1);
  EXPECT_EQ(Match(f).Side, Side::Lime);
  EXPECT_GT(Match(f).MarkerX, 48);  // kicked on from the end of the line
}

TEST(ReplySearch, OpenFieldPocketAndNoStep) {
  auto f = AquaToMove(test::kVkF1);
  Computer(f).TakeSnapshot(Pic(f), Match(f).MarkerX, Match(f).MarkerY);
  struct Case {
    int line[3];  // the computer's line marked on the grid first (0: none)
    int col, row;
    std::int32_t minDX;
    int safe, has2, has3;
  } cases[] = {
      {{0, 0, 0}, 10, 8, -48, 1, 1, 1},
      // right, right, up right to (11, 7): the reply up left, down left, right ends in a pocket.
      {{1, 1, 2}, 11, 7, -120, 0, 1, 1},
  };
  for (const Case& c : cases) {
    Computer(f).Inputs.KickGrid = Computer(f).Inputs.BaseGrid;
    int col = 8, row = 8;
    for (int d : c.line) {
      if (d != 0) {
        ASSERT_TRUE(test::GridStep(Computer(f).Inputs.KickGrid, col, row, d));
      }
    }
    Game plain = *f;
    Computer(f).Scratch.Trial[2].Col = static_cast<std::int8_t>(c.col);
    Computer(f).Scratch.Trial[2].Row = static_cast<std::int8_t>(c.row);
    Computer(f).Scratch.Reply.MinDX = 120;
    Computer(f).JudgeReplies(Computer(f).Inputs.KickGrid, Computer(f).Scratch.Trial[2].Col, Computer(f).Scratch.Trial[2].Row);
    EXPECT_EQ(Computer(f).Scratch.Reply.MinDX, c.minDX);
    EXPECT_EQ(Computer(f).Scratch.Reply.Safe, c.safe);
    EXPECT_EQ(Computer(f).Scratch.Reply.Has2, c.has2);
    EXPECT_EQ(Computer(f).Scratch.Reply.Has3, c.has3);
    ref::Opponent o;
    o.LineGrid3 = ref::FromAiGrid(Computer(f).Inputs.KickGrid);
    Computer(plain).Scratch.Trial[2].Col = Computer(f).Scratch.Trial[2].Col;
    Computer(plain).Scratch.Trial[2].Row = Computer(f).Scratch.Trial[2].Row;
    Computer(plain).Scratch.Reply.MinDX = 120;
    o.ReplySearch(plain, o.LineGrid3, Computer(plain).Scratch.Trial[2].Col, Computer(plain).Scratch.Trial[2].Row);
    EXPECT_EQ(Computer(plain).Scratch.Reply.MinDX, c.minDX);
    EXPECT_EQ(Computer(plain).Scratch.Reply.Safe, c.safe);
  }
  // Nothing free at all: no replies, safe, the caller's start value stays.
  for (auto& row : Computer(f).Inputs.KickGrid.Points) row.fill(kAquaPoint);
  Computer(f).Scratch.Trial[2].Col = 8;
  Computer(f).Scratch.Trial[2].Row = 8;
  Computer(f).Scratch.Reply.MinDX = 120;
  Computer(f).JudgeReplies(Computer(f).Inputs.KickGrid, Computer(f).Scratch.Trial[2].Col, Computer(f).Scratch.Trial[2].Row);
  EXPECT_EQ(Computer(f).Scratch.Reply.MinDX, 120);
  EXPECT_EQ(Computer(f).Scratch.Reply.Safe, 1);
  EXPECT_EQ(Computer(f).Scratch.Reply.Has2, 0);
  EXPECT_EQ(Computer(f).Scratch.Reply.Has3, 0);
}

TEST(ReplySearch, ReachingTheLeftGoalLineIsDangerEvenWithoutAFurtherStep) {
  auto f = AquaToMove(test::kVkF1);
  Match(f).MarkerX = -272;  // left goal line in column 5
  Match(f).MarkerY = 0;
  Computer(f).TakeSnapshot(Pic(f), Match(f).MarkerX, Match(f).MarkerY);
  ASSERT_EQ(Computer(f).Inputs.LeftGoalColumn, 5);
  Computer(f).Inputs.KickGrid = Computer(f).Inputs.BaseGrid;
  Computer(f).Scratch.Trial[2].Col = 8;
  Computer(f).Scratch.Trial[2].Row = 8;
  Computer(f).Scratch.Reply.MinDX = 120;
  Computer(f).JudgeReplies(Computer(f).Inputs.KickGrid, Computer(f).Scratch.Trial[2].Col, Computer(f).Scratch.Trial[2].Row);
  EXPECT_EQ(Computer(f).Scratch.Reply.Safe, 0);
  EXPECT_EQ(Computer(f).Scratch.Reply.MinDX, -120);
  EXPECT_EQ(Computer(f).Scratch.Reply.Has2, 1);
  EXPECT_EQ(Computer(f).Scratch.Reply.Has3, 1);
}

TEST(Grid, ReadsOutsideTheWindowAreNeverFree) {
  AiGrid g{};
  for (auto& row : g.Points) row.fill(kFreePoint);
  for (auto& row : g.Centres) row.fill(kOpenCentre);
  EXPECT_EQ(g.Point(0, 5), kOtherPoint);
  EXPECT_EQ(g.Point(16, 5), kOtherPoint);
  EXPECT_EQ(g.Point(5, 0), kOtherPoint);
  EXPECT_EQ(g.Point(5, 16), kOtherPoint);
  EXPECT_EQ(g.Point(-100, 1000), kOtherPoint);
  struct Case { int col, row, dir; } cases[] = {
      {1, 8, 8}, {15, 8, 1}, {8, 1, 4}, {8, 15, 5}, {1, 1, 6}, {15, 15, 3}, {1, 15, 7},
      {15, 1, 2}, {8, 8, 0}, {8, 8, 9}, {8, 8, -3}, {0, 8, 1}, {16, 16, 6}, {-40, 99, 1}};
  SearchBoard b;
  b.Load(g);
  for (const Case& c : cases) {
    int col = c.col, row = c.row;
    const AiGrid before = g;
    EXPECT_FALSE(test::GridStep(g, col, row, c.dir)) << c.col << "," << c.row << "," << c.dir;
    EXPECT_EQ(g, before);
    if (IsDirection(c.dir)) {
      EXPECT_FALSE(b.Can(c.col, c.row, c.dir));
    }
    ref::Grid t = ref::FromAiGrid(g);
    int dx = 0, dy = 0;
    EXPECT_FALSE(ref::StepTest(t, col, row, c.dir, dx, dy));
  }
  // A short (emptied) text reads "0" beyond its length.
  ref::Grid empty;
  EXPECT_EQ(empty.P(3, 3), '0');
}

TEST(FreeKick, BlockedNextToTheRightGoalKicksOntoTheGoalLineAtOnce) {
  auto f = AquaToMove(test::kVkF1);
  for (int dx = -16; dx <= 16; dx += 16)
    for (int dy = -16; dy <= 16; dy += 16) PaintLatticePoint(Pic(f), 256 + dx, dy, clAqua);
  Match(f).MarkerX = Match(f).FromX = 256;
  Match(f).MarkerY = Match(f).FromY = 0;
  Pic(f).PenColor = clAqua;
  Game plain = *f;
  const auto tests = Computer(f).ReplyStepTests;
  Computer(f).PlayFreeKick(PitchOf(f));
  EXPECT_EQ(Match(f).ComputerOutcome, ComputerOutcome::RightGoalLine);
  EXPECT_EQ(Match(f).MarkerX, 320);
  EXPECT_EQ(Match(f).MarkerY, 0);
  EXPECT_EQ(Computer(f).ReplyStepTests, tests);  // the first heading scored: none was judged
  EXPECT_EQ(Match(f).FreeKickActive, 1);
  EXPECT_EQ(Match(f).Side, Side::Lime);
  EXPECT_EQ(Pic(f).Pixel(600, 224), clAqua);
  ref::ReferenceKick(plain);
  EXPECT_EQ(test::Differences(*f, plain), "");
}

// Two blocked points on one column, three rows either side of the middle row, with the right
// headings stopped by blue: an up kick from the lower and a down kick from the upper point
// bring the ball back and forth over lines already drawn.
void PaintKickLoop(Canvas& c) {
  test::FillRect(c, 290, 150, 350, 300, clAqua);
  for (int y : {272, 176}) {
    c.SetPixel(336, y, clBlue);
    c.SetPixel(336, y - 16, clBlue);
    c.SetPixel(336, y + 15, clBlue);
  }
}

TEST(FreeKick, AKickThatWouldRepeatForEverEndsTheSequence) {
  auto f = AquaToMove(test::kVkF1);
  PaintKickLoop(Pic(f));
  Match(f).MarkerX = Match(f).FromX = 0;
  Match(f).MarkerY = Match(f).FromY = 48;
  Pic(f).PenColor = clAqua;
  Game plain = *f;
  Computer(f).PlayFreeKick(PitchOf(f));
  EXPECT_EQ(Computer(f).Results.KickLoopEnded, 1);
  EXPECT_EQ(Match(f).MarkerX, 0);
  EXPECT_EQ(Match(f).MarkerY, 48);
  EXPECT_EQ(Match(f).FreeKickActive, 0);
  EXPECT_EQ(Match(f).ComputerOutcome, ComputerOutcome::NoGoal);
  EXPECT_EQ(Match(f).Side, Side::Lime);
  ref::ReferenceKick(plain);
  EXPECT_EQ(test::Differences(*f, plain), "");
}

TEST(FreeKick, AfterARepeatingSequenceTheEngineOffersTheFreeKick) {
  auto f = AquaToMove(test::kVkF1);
  PaintKickLoop(Pic(f));
  // The lime side is stuck inside its turn at the lower point; the engine tests the ball now.
  Match(f).Side = Side::Lime;
  Match(f).StepsInTurn = 1;
  Match(f).MarkerX = Match(f).FromX = 0;
  Match(f).MarkerY = Match(f).FromY = 48;
  Match(f).Resume = ResumePoint::TestBlocked;
  GameTestAccess::RunTurnEngine(G(f));
  EXPECT_EQ(Computer(f).Results.KickLoopEnded, 1);
  EXPECT_EQ(Match(f).FreeKickActive, 1);
  EXPECT_EQ(Match(f).StepsInTurn, 0);
  EXPECT_EQ(Match(f).Resume, ResumePoint::Input);
  EXPECT_LT(GameTestAccess::LastCallStations(G(f)), Game::kMaxStationsPerCall);
  EXPECT_EQ(Pic(f).Pixel(320, 224 + 48 - 96), clFuchsia);  // landing mark of the up ray
}

// Near the left border: the last possible first step (down left) has no second step; the only
// second step belongs to the first step up, and no third step exists. Replaying that second
// step after the down-left step would take the ball over the blue border onto the goal line.
TEST(LinePlay, StaleSecondStepIsNotPlayed) {
  auto f = AquaToMove(test::kVkF1);
  Canvas& c = Pic(f);
  test::FillRect(c, 2, 20, 80, 112, clAqua);
  PaintLatticePoint(c, -288, -176, clSilver);  // (32, 48): up from the ball
  PaintLatticePoint(c, -304, -176, clSilver);  // (16, 48): left of it
  PaintLatticePoint(c, -304, -144, clSilver);  // (16, 80): down left from the ball
  c.SetPixel(23, 72, clBlack);          // the cell crossed by the down-left step is open
  Match(f).FromX = -288;
  Match(f).FromY = -160;
  ExpectSameTurn(*f);
  Computer(f).PlayTurn(PitchOf(f));
  EXPECT_EQ(Computer(f).Results.ThirdStepSeen, 0);
  EXPECT_EQ(Computer(f).Results.LastFirstDir, 7);
  EXPECT_EQ(Computer(f).Results.LastSecondStepFirstDir, 4);
  EXPECT_EQ(Match(f).ComputerOutcome, ComputerOutcome::NoGoal);  // not a lime goal from outside the mouth
  EXPECT_EQ(Match(f).ComputerTurnComplete, 0);
  EXPECT_EQ(Match(f).StepsInTurn, 0);
  EXPECT_EQ(Match(f).Side, Side::Aqua);
  EXPECT_EQ(Match(f).MarkerX, -304);
  EXPECT_EQ(Match(f).MarkerY, -144);
  // The early stop paints the ball's own point, which the step lines leave out.
  for (auto [x, y] : {std::pair{15, 79}, {15, 80}, {16, 79}, {16, 80}}) EXPECT_EQ(c.Pixel(x, y), clAqua);
}

// Advanced mode on the column next to the left goal line with the way right walled off two
// columns further: every line leaves the lime side a way onto the goal line, so every score is
// below the start value. The best of them is played instead of registers left by unrelated
// branches.
TEST(LinePlay, BestExaminedLineIsPlayedWhenNoneBeatsTheStartValue) {
  auto f = AquaToMove(test::kVkF3);
  Canvas& c = Pic(f);
  for (int y = -224; y <= 256; y += 16) PaintLatticePoint(c, -272, y, clAqua);
  Match(f).FromX = -304;
  Match(f).FromY = 0;
  PaintLatticePoint(c, -304, 0, clAqua);
  const auto before = c.Pixels();
  ExpectSameTurn(*f);
  Computer(f).PlayTurn(PitchOf(f));
  EXPECT_EQ(Computer(f).Results.ThirdStepSeen, 1);
  EXPECT_EQ(Computer(f).Scratch.BestScore, -120);
  EXPECT_EQ(Computer(f).Results.Best[0], Computer(f).Results.Fallback[0]);
  EXPECT_NE(Computer(f).Results.Best[0], 0);
  EXPECT_EQ(Computer(f).Scratch.FallbackScore, 16 - 70 - 120);
  EXPECT_EQ(Match(f).ComputerOutcome, ComputerOutcome::NoGoal);
  EXPECT_EQ(Match(f).ComputerTurnComplete, 1);
  EXPECT_EQ(Match(f).Side, Side::Lime);
  // Each step of the line went onto a point that was free.
  int x = -304, y = 0;
  for (std::uint8_t d : {Computer(f).Results.Best[0], Computer(f).Results.Best[1], Computer(f).Results.Best[2]}) {
    x += 16 * kStepCol[d];
    y += 16 * kStepRow[d];
    EXPECT_EQ(before[static_cast<std::size_t>(223 + y) * 641 + static_cast<std::size_t>(319 + x)], clSilver);
  }
  EXPECT_EQ(Match(f).MarkerX, x);
  EXPECT_EQ(Match(f).MarkerY, y);
}

// The opening rule: in the computer's first turn of a rally with two lime goals, the second
// safe line in search order is played.
TEST(ComputerTurn, OpeningPlaysTheNthSafeLine) {
  auto f = AquaToMove(test::kVkF1);
  Match(f).TurnCount = 0;
  Match(f).LimeGoals = 2;
  Match(f).KickoffGiven = 0;
  ExpectSameTurn(*f);
  Computer(f).PlayTurn(PitchOf(f));
  EXPECT_EQ(Computer(f).Results.OpeningMade, 1);
  EXPECT_EQ(Computer(f).Scratch.BookCount, 2);
  EXPECT_EQ(Computer(f).Results.Best[0], 1);
  EXPECT_EQ(Computer(f).Results.Best[1], 1);
  EXPECT_EQ(Computer(f).Results.Best[2], 6);  // right, right, up or down right leave the pocket of the example
}

// The computer's very first turn of a match: every later scored line replaces the best, so
// the last scored line in search order is played.
TEST(ComputerTurn, FirstTurnOfTheMatchPlaysTheLastScoredLine) {
  auto f = AquaToMove(test::kVkF1);
  Match(f).MoveTally = 0;
  ExpectSameTurn(*f);
  Computer(f).PlayTurn(PitchOf(f));
  EXPECT_EQ(Computer(f).Scratch.BestScore, -430);
  EXPECT_EQ(Computer(f).Results.Best[0], 8);
}

}  // namespace
}  // namespace corv
