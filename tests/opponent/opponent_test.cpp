// The computer opponent on small hand-made boards whose answers follow from the rules.
#include <gtest/gtest.h>

#include "opponent/compare.h"
#include "opponent/fixture.h"
#include "opponent/reference_opponent.h"

namespace corv {
namespace {

using test::NewForm;
using test::PaintPoint;

// A Novice or Advanced rally on a fresh field with the aqua side to move, past the computer's
// first turn (so neither the opening rule nor the first-turn rule applies).
std::unique_ptr<Game> AquaToMove(int mode_key) {
  auto f = NewForm();
  f->OnKey(mode_key);
  f->Side = kAqua;
  f->BallFree = 1;
  f->MoveTally = 4;
  f->TurnCount = 5;
  return f;
}

// Runs the game's turn and the plain one on copies of `f`; they must agree in everything.
void ExpectSameTurn(const Game& f) {
  Game fast = f, plain = f;
  fast.dfutm54();
  ref::ReferenceTurn(plain);
  EXPECT_EQ(test::Differences(fast, plain), "");
}

TEST(Snapshot, OpenFieldAroundTheCentreSpot) {
  auto f = AquaToMove(test::kVkF1);
  f->TakeSnapshot();
  for (int r = 1; r <= 15; ++r)
    for (int c = 1; c <= 15; ++c) {
      if (r != 8 || c != 8) {
        EXPECT_EQ(f->BaseGrid.Point(r, c), '8') << r << "," << c;
      }
      EXPECT_EQ(f->BaseGrid.Centre(r, c), '0') << r << "," << c;
    }
  EXPECT_NE(f->BaseGrid.Point(8, 8), '8');
  EXPECT_EQ(f->LeftGoalColumn, 40);
  EXPECT_EQ(f->ReplyGrid3, f->BaseGrid);
}

TEST(Snapshot, GoalMouthsAndBeyondTheEdges) {
  auto f = AquaToMove(test::kVkF1);
  f->BallX = -256;  // the left goal line is column 4 of the window
  f->BallY = 0;
  f->TakeSnapshot();
  EXPECT_EQ(f->LeftGoalColumn, 4);
  EXPECT_EQ(f->BaseGrid.Point(8, 4), '8');   // mouth row, pixels outside the picture
  EXPECT_EQ(f->BaseGrid.Point(8, 3), '8');   // behind the goal line
  EXPECT_EQ(f->BaseGrid.Point(3, 4), '0');   // goal line outside the mouth (y = 144)
  EXPECT_EQ(f->BaseGrid.Point(3, 3), '0');   // left of the picture outside the mouth
  f->BallX = 304;
  f->BallY = 0;
  f->TakeSnapshot();
  EXPECT_EQ(f->BaseGrid.Point(1, 10), '8');  // right of the right goal line, any row
  EXPECT_EQ(f->BaseGrid.Centre(1, 10), '0');
  EXPECT_EQ(f->BaseGrid.Point(8, 9), '8');   // right goal line, mouth row
  EXPECT_EQ(f->BaseGrid.Point(3, 9), '1');   // right goal line, border row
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
    f->FromY = f->BallY = c.fromY;
    PaintPoint(f->picture, 0, c.fromY, clAqua);
    ExpectSameTurn(*f);
    f->dfutm54();
    EXPECT_EQ(f->BestDir1, c.d1);
    EXPECT_EQ(f->BestDir2, c.d2);
    EXPECT_EQ(f->BestDir3, c.d3);
    EXPECT_EQ(f->BestScore, c.bestScore);
    EXPECT_EQ(f->Side, kLime);
    EXPECT_EQ(f->ComputerTurnComplete, 1);
    EXPECT_EQ(f->ComputerOutcome, 0);
    EXPECT_EQ(f->BallX, 48);
    // Two-pixel-wide aqua steps and the turn mark at the end point.
    EXPECT_EQ(f->picture.Pixel(330, 224 + c.fromY), clAqua);
    EXPECT_EQ(f->picture.Pixel(330, 223 + c.fromY), clAqua);
    EXPECT_EQ(f->picture.Pixel(368 + 2, 224 + f->BallY), clAqua);
  }
}

TEST(ComputerTurn, SpaceStartsTheTurnAtTheBallNotAtTheCursorOrAnOldTurnStart) {
  auto f = AquaToMove(test::kVkF1);
  f->TurnStartX = -64;  // stale: only a person's third step or free kick writes it
  f->TurnStartY = -64;
  f->OnKey(test::kVkLeft);  // the cursor leaves the ball
  ASSERT_EQ(f->BallX, -16);
  f->OnKey(test::kVkSpace);
  EXPECT_EQ(f->BallX, 48);
  EXPECT_EQ(f->BallY, 0);
  EXPECT_EQ(f->picture.Pixel(330, 224), clAqua);
  EXPECT_EQ(f->Side, kLime);
}

TEST(ComputerTurn, FirstStepThroughTheRightGoalMouthScores) {
  auto f = AquaToMove(test::kVkF1);
  f->FromX = 304;
  f->FromY = 0;
  PaintPoint(f->picture, 304, 0, clLime);
  ExpectSameTurn(*f);
  f->OnKey(test::kVkSpace);
  EXPECT_EQ(f->ComputerOutcome, 1);
  EXPECT_EQ(f->AquaGoals, 1);
  EXPECT_EQ(f->RallyOver, 1);
  EXPECT_EQ(f->StepsInTurn, 1);
  EXPECT_EQ(f->Side, kLime);  // the next kickoff is the lime side's
}

TEST(ComputerTurn, NoFirstStepDrawsNothing) {
  auto f = AquaToMove(test::kVkF1);
  test::FillRect(f->picture, 290, 190, 350, 260, clAqua);
  const auto before = f->picture.Pixels();
  f->dfutm54();
  EXPECT_EQ(f->AnyFirstStep, 0);
  EXPECT_EQ(f->ComputerOutcome, 0);
  EXPECT_EQ(f->ComputerTurnComplete, 1);
  EXPECT_TRUE(f->picture.Pixels() == before);
}

// A lime free point only reachable by a straight three-step line from the ball, whose end
// has no step left: the line is taken at once and the computer's free kick follows.
TEST(ComputerTurn, BlockedEndPointIsTakenAndTheKickFollows) {
  auto f = AquaToMove(test::kVkF1);
  test::FillRect(f->picture, 250, 150, 400, 300, clAqua);
  for (int k = 1; k <= 3; ++k) PaintPoint(f->picture, 16 * k, 0, clSilver);
  ExpectSameTurn(*f);
  f->dfutm54();
  EXPECT_EQ(f->BestDir1, 1);
  EXPECT_EQ(f->BestDir2, 1);
  EXPECT_EQ(f->BestDir3, 1);
  EXPECT_EQ(f->ComputerTurnComplete, 1);
  EXPECT_EQ(f->Side, kLime);
  EXPECT_GT(f->BallX, 48);  // kicked on from the end of the line
}

TEST(ReplySearch, OpenFieldPocketAndNoStep) {
  auto f = AquaToMove(test::kVkF1);
  f->TakeSnapshot();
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
    f->MoveGrid3 = f->BaseGrid;
    int col = 8, row = 8;
    for (int d : c.line) {
      if (d != 0) {
        ASSERT_TRUE(GridStep(f->MoveGrid3, col, row, d));
      }
    }
    Game plain = *f;
    f->Move3Col = static_cast<std::int8_t>(c.col);
    f->Move3Row = static_cast<std::int8_t>(c.row);
    f->ReplyMinDX = 120;
    f->dfutm74();
    EXPECT_EQ(f->ReplyMinDX, c.minDX);
    EXPECT_EQ(f->ReplySafe, c.safe);
    EXPECT_EQ(f->ReplyHas2, c.has2);
    EXPECT_EQ(f->ReplyHas3, c.has3);
    ref::Opponent o;
    o.MoveGrid3 = ref::FromAiGrid(f->MoveGrid3);
    plain.Move3Col = f->Move3Col;
    plain.Move3Row = f->Move3Row;
    plain.ReplyMinDX = 120;
    o.ReplySearch(plain);
    EXPECT_EQ(plain.ReplyMinDX, c.minDX);
    EXPECT_EQ(plain.ReplySafe, c.safe);
  }
  // Nothing free at all: no replies, safe, the caller's start value stays.
  for (auto& row : f->MoveGrid3.Points) row.fill('3');
  f->Move3Col = 8;
  f->Move3Row = 8;
  f->ReplyMinDX = 120;
  f->dfutm74();
  EXPECT_EQ(f->ReplyMinDX, 120);
  EXPECT_EQ(f->ReplySafe, 1);
  EXPECT_EQ(f->ReplyHas2, 0);
  EXPECT_EQ(f->ReplyHas3, 0);
}

TEST(ReplySearch, ReachingTheLeftGoalLineIsDangerEvenWithoutAFurtherStep) {
  auto f = AquaToMove(test::kVkF1);
  f->BallX = -272;  // left goal line in column 5
  f->BallY = 0;
  f->TakeSnapshot();
  ASSERT_EQ(f->LeftGoalColumn, 5);
  f->MoveGrid3 = f->BaseGrid;
  f->Move3Col = 8;
  f->Move3Row = 8;
  f->ReplyMinDX = 120;
  f->dfutm74();
  EXPECT_EQ(f->ReplySafe, 0);
  EXPECT_EQ(f->ReplyMinDX, -120);
  EXPECT_EQ(f->ReplyHas2, 1);
  EXPECT_EQ(f->ReplyHas3, 1);
}

TEST(Grid, ReadsOutsideTheWindowAreNeverFree) {
  AiGrid g{};
  for (auto& row : g.Points) row.fill('8');
  for (auto& row : g.Centres) row.fill('0');
  EXPECT_EQ(g.Point(0, 5), '0');
  EXPECT_EQ(g.Point(16, 5), '0');
  EXPECT_EQ(g.Point(5, 0), '0');
  EXPECT_EQ(g.Point(5, 16), '0');
  EXPECT_EQ(g.Point(-100, 1000), '0');
  struct Case { int col, row, dir; } cases[] = {
      {1, 8, 8}, {15, 8, 1}, {8, 1, 4}, {8, 15, 5}, {1, 1, 6}, {15, 15, 3}, {1, 15, 7},
      {15, 1, 2}, {8, 8, 0}, {8, 8, 9}, {8, 8, -3}, {0, 8, 1}, {16, 16, 6}, {-40, 99, 1}};
  SearchBoard b;
  b.Load(g);
  for (const Case& c : cases) {
    int col = c.col, row = c.row;
    const AiGrid before = g;
    EXPECT_FALSE(GridStep(g, col, row, c.dir)) << c.col << "," << c.row << "," << c.dir;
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
    for (int dy = -16; dy <= 16; dy += 16) PaintPoint(f->picture, 256 + dx, dy, clAqua);
  f->BallX = f->FromX = 256;
  f->BallY = f->FromY = 0;
  f->picture.PenColor = clAqua;
  Game plain = *f;
  const auto tests = f->ReplyStepTests;
  f->dfutm64();
  EXPECT_EQ(f->ComputerOutcome, 1);
  EXPECT_EQ(f->BallX, 320);
  EXPECT_EQ(f->BallY, 0);
  EXPECT_EQ(f->RayDir, 1);
  EXPECT_EQ(f->ReplyStepTests, tests);  // no heading was judged
  EXPECT_EQ(f->FreeKickActive, 1);
  EXPECT_EQ(f->Side, kLime);
  EXPECT_EQ(f->picture.Pixel(600, 224), clAqua);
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
  PaintKickLoop(f->picture);
  f->BallX = f->FromX = 0;
  f->BallY = f->FromY = 48;
  f->picture.PenColor = clAqua;
  Game plain = *f;
  f->dfutm64();
  EXPECT_EQ(f->KickLoopEnded, 1);
  EXPECT_EQ(f->BallX, 0);
  EXPECT_EQ(f->BallY, 48);
  EXPECT_EQ(f->FreeKickActive, 0);
  EXPECT_EQ(f->ComputerOutcome, 0);
  EXPECT_EQ(f->Side, kLime);
  ref::ReferenceKick(plain);
  EXPECT_EQ(test::Differences(*f, plain), "");
}

TEST(FreeKick, AfterARepeatingSequenceTheEngineOffersTheFreeKick) {
  auto f = AquaToMove(test::kVkF1);
  PaintKickLoop(f->picture);
  // The lime side is stuck inside its turn at the lower point; the engine tests the ball now.
  f->Side = kLime;
  f->StepsInTurn = 1;
  f->BallX = f->FromX = 0;
  f->BallY = f->FromY = 48;
  f->ResumeLabel = Label::Metka5;
  f->dfutm4();
  EXPECT_EQ(f->KickLoopEnded, 1);
  EXPECT_EQ(f->FreeKickActive, 1);
  EXPECT_EQ(f->StepsInTurn, 0);
  EXPECT_EQ(f->ResumeLabel, Label::Zero);
  EXPECT_LT(f->LastCallStations, Game::kMaxStationsPerCall);
  EXPECT_EQ(f->picture.Pixel(320, 224 + 48 - 96), clFuchsia);  // landing mark of the up ray
}

// Near the left border: the last possible first step (down left) has no second step; the only
// second step belongs to the first step up, and no third step exists. Replaying that second
// step after the down-left step would take the ball over the blue border onto the goal line.
TEST(LinePlay, StaleSecondStepIsNotPlayed) {
  auto f = AquaToMove(test::kVkF1);
  Canvas& c = f->picture;
  test::FillRect(c, 2, 20, 80, 112, clAqua);
  PaintPoint(c, -288, -176, clSilver);  // (32, 48): up from the ball
  PaintPoint(c, -304, -176, clSilver);  // (16, 48): left of it
  PaintPoint(c, -304, -144, clSilver);  // (16, 80): down left from the ball
  c.SetPixel(23, 72, clBlack);          // the cell crossed by the down-left step is open
  f->FromX = -288;
  f->FromY = -160;
  ExpectSameTurn(*f);
  f->dfutm54();
  EXPECT_EQ(f->ThirdStepSeen, 0);
  EXPECT_EQ(f->LastFirstDir1, 7);
  EXPECT_EQ(f->LastSecondDir1, 4);
  EXPECT_EQ(f->ComputerOutcome, 0);  // not a lime goal from outside the mouth
  EXPECT_EQ(f->ComputerTurnComplete, 0);
  EXPECT_EQ(f->StepsInTurn, 0);
  EXPECT_EQ(f->Side, kAqua);
  EXPECT_EQ(f->BallX, -304);
  EXPECT_EQ(f->BallY, -144);
  // The early stop paints the ball's own point, which the step lines leave out.
  for (auto [x, y] : {std::pair{15, 79}, {15, 80}, {16, 79}, {16, 80}}) EXPECT_EQ(c.Pixel(x, y), clAqua);
}

// Advanced mode on the column next to the left goal line with the way right walled off two
// columns further: every line leaves the lime side a way onto the goal line, so every score is
// below the start value. The best of them is played instead of registers left by unrelated
// branches.
TEST(LinePlay, BestExaminedLineIsPlayedWhenNoneBeatsTheStartValue) {
  auto f = AquaToMove(test::kVkF3);
  Canvas& c = f->picture;
  for (int y = -224; y <= 256; y += 16) PaintPoint(c, -272, y, clAqua);
  f->FromX = -304;
  f->FromY = 0;
  PaintPoint(c, -304, 0, clAqua);
  const auto before = c.Pixels();
  ExpectSameTurn(*f);
  f->dfutm54();
  EXPECT_EQ(f->ThirdStepSeen, 1);
  EXPECT_EQ(f->BestScore, -120);
  EXPECT_EQ(f->BestDir1, f->FallbackDir1);
  EXPECT_NE(f->BestDir1, 0);
  EXPECT_EQ(f->FallbackScore, 16 - 70 - 120);
  EXPECT_EQ(f->ComputerOutcome, 0);
  EXPECT_EQ(f->ComputerTurnComplete, 1);
  EXPECT_EQ(f->Side, kLime);
  // Each step of the line went onto a point that was free.
  int x = -304, y = 0;
  for (std::uint8_t d : {f->BestDir1, f->BestDir2, f->BestDir3}) {
    x += 16 * kStepCol[d];
    y += 16 * kStepRow[d];
    EXPECT_EQ(before[static_cast<std::size_t>(223 + y) * 641 + static_cast<std::size_t>(319 + x)], clSilver);
  }
  EXPECT_EQ(f->BallX, x);
  EXPECT_EQ(f->BallY, y);
}

// The opening rule: in the computer's first turn of a rally with two lime goals, the second
// safe line in search order is played.
TEST(ComputerTurn, OpeningPlaysTheNthSafeLine) {
  auto f = AquaToMove(test::kVkF1);
  f->TurnCount = 0;
  f->LimeGoals = 2;
  f->KickoffGiven = 0;
  ExpectSameTurn(*f);
  f->dfutm54();
  EXPECT_EQ(f->OpeningMade, 1);
  EXPECT_EQ(f->BookCount, 2);
  EXPECT_EQ(f->BestDir1, 1);
  EXPECT_EQ(f->BestDir2, 1);
  EXPECT_EQ(f->BestDir3, 6);  // right, right, up or down right leave the pocket of the example
}

// The computer's very first turn of a match: every later scored line replaces the best, so
// the last scored line in search order is played.
TEST(ComputerTurn, FirstTurnOfTheMatchPlaysTheLastScoredLine) {
  auto f = AquaToMove(test::kVkF1);
  f->MoveTally = 0;
  ExpectSameTurn(*f);
  f->dfutm54();
  EXPECT_EQ(f->BestScore, -430);
  EXPECT_EQ(f->BestDir1, 8);
}

}  // namespace
}  // namespace corv
