/*
 * Plays scripted keys and clicks on a fresh game and checks both the match state and the painted
 * pixels, since the picture itself shows which points are used. Arrow keys move only the marker
 * (MarkerX, MarkerY); Enter or a click confirms, and just a legal confirm moves the ball (FromX,
 * FromY). Field points are 16 apart, with (0, 0) at pixel (320, 224). A rally has to be started
 * with F1 or F2 before a test moves the ball or overwrites the state. The marker lies over the
 * picture, so pixel checks must keep clear of it or use the pixels it leaves readable.
 */
#include <gtest/gtest.h>

#include "board_helpers.h"

namespace corv {
namespace {

using namespace corv::testing;

TEST(Steps, LegalStepDrawsATwoPixelBandInTheMoversColour) {
  TestGame g;
  g.Run("key F2\nkey Right\nkey Enter");
  Game& f = *g;
  EXPECT_EQ(Match(f).StepsInTurn, 1);
  EXPECT_EQ(Match(f).MatchStarted, 1);
  EXPECT_EQ(Match(f).FromX, 16);
  EXPECT_EQ(Match(f).Side, Side::Lime);
  EXPECT_EQ(Match(f).BlockTestDue, 0);
  EXPECT_EQ(Match(f).Resume, ResumePoint::Input);
  // The points' own blocks are 319-320 and 335-336. The loop stops at 332 because the marker, now
  // centred on 336, covers the last pixels of the band.
  for (int x = 321; x <= 332; ++x) {
    EXPECT_EQ(g.Px(x, 223), clLime) << x;
    EXPECT_EQ(g.Px(x, 224), clLime) << x;
  }
  EXPECT_EQ(g.Px(325, 222), clBlack);
  EXPECT_EQ(g.Px(325, 225), clBlack);
  EXPECT_EQ(g.Px(335, 224), clLime);  // the new point, readable under the marker
  EXPECT_EQ(g.Px(336, 224), clLime);
  EXPECT_EQ(g.Px(334, 224), clRed);
}

// bx, by is the target relative to the kickoff spot, while the pixel pairs are absolute. For (16,
// -16) the line runs from (320, 224) to (336, 208), so its middle is at (327, 215) and (328, 216).
struct Shape {
  int bx, by;
  int px1, py1, px2, py2;  // two pixels of the band between the points
};

TEST(Steps, EveryDirectionPaintsItsBandAndTheNewPoint) {
  const Shape shapes[] = {
      {16, 0, 328, 223, 328, 224},    {-16, 0, 312, 223, 312, 224},
      {0, -16, 319, 216, 320, 216},   {0, 16, 319, 232, 320, 232},
      {16, -16, 327, 215, 328, 216},  {16, 16, 327, 231, 328, 232},
      {-16, -16, 311, 215, 312, 216}, {-16, 16, 311, 231, 312, 232},
  };
  for (const Shape& s : shapes) {
    TestGame g;
    g.Run("key F2\n" + ClickAt(s.bx, s.by));
    EXPECT_EQ(Match(g).StepsInTurn, 1) << s.bx << "," << s.by;
    EXPECT_EQ(g.Px(s.px1, s.py1), clLime) << s.bx << "," << s.by;
    EXPECT_EQ(g.Px(s.px2, s.py2), clLime) << s.bx << "," << s.by;
    EXPECT_EQ(g.Px(SX(s.bx) - 1, SY(s.by)), clLime) << s.bx << "," << s.by;
    EXPECT_EQ(g.Px(SX(s.bx), SY(s.by)), clLime) << s.bx << "," << s.by;
  }
}

// steps is the count expected after all the moves, including any legal step made on the way to the
// refused one.
struct Refusal {
  const char* name;
  const char* moves;
  int steps;
};

TEST(Steps, RefusedConfirmsChangeNothingButTheMarker) {
  const Refusal cases[] = {
      {"ball's own point", "key Enter", 0},
      {"two steps away", "key Right\nkey Right\nkey Enter", 0},
      {"click two steps away", "down left 352 256", 0},
      {"used point", "key Right\nkey Enter\nkey Left\nkey Enter", 1},
  };
  for (const Refusal& c : cases) {
    TestGame g;
    g.Run("key F2");
    g.Run(c.moves);
    Game& f = *g;
    EXPECT_EQ(Match(f).StepsInTurn, c.steps) << c.name;
    EXPECT_EQ(Match(f).Resume, ResumePoint::Input) << c.name;
    EXPECT_EQ(Match(f).InputBusy, 0) << c.name;
    // A refusal does not pull the marker back to the ball.
    EXPECT_EQ(g.Px(SX(Match(f).MarkerX) - 2, SY(Match(f).MarkerY)), clRed) << c.name;  // marker at the cursor
  }
}

TEST(Steps, GoalPostPointIsRefused) {
  TestGame g;
  g.Run("key F2");
  Game& f = *g;
  MoveBallTo(f, -304, -48);  // next to the upper post of the left goal
  g.Run(ClickAt(-320, -48));
  EXPECT_EQ(Match(f).StepsInTurn, 0);
  EXPECT_EQ(Match(f).LimeGoals, 0);
  // This click is also one step from (-304, -48), so scoring here shows that the post refused the
  // first click, not the distance, and that the ball had stayed put.
  g.Run(ClickAt(-320, -32));  // the first open point of the mouth scores
  EXPECT_EQ(Match(f).LimeGoals, 1);
}

TEST(Steps, ConfirmGateKeepsThePersonOffTheComputersSide) {
  TestGame g;
  g.Run("key F1");
  Game& f = *g;
  Match(f).Side = Side::Aqua;
  Match(f).BallFree = 0;  // so that a click is not turned into Space
  const int aqua_before = CountColour(f, clAqua);
  // Both targets are one step from the ball at (0, 0), so distance cannot be the reason for the
  // refusal. The marker still moves, which is why aqua pixels are counted instead of comparing the
  // whole picture.
  g.Run("key Right\nkey Enter\n" + ClickAt(16, 16));
  EXPECT_EQ(Match(f).StepsInTurn, 0);
  EXPECT_EQ(CountColour(f, clAqua), aqua_before);
}

TEST(Steps, ThirdStepDrawsTheTurnMarkAndChangesSide) {
  TestGame g;
  g.Run("key F2\nkey Right\nkey Enter\nkey Right\nkey Enter\nkey Right\nkey Enter");
  Game& f = *g;
  EXPECT_EQ(Match(f).Side, Side::Aqua);
  // The third step runs from x = 32 to 48; it resets the count, and the next turn starts where the
  // ball stopped.
  EXPECT_EQ(Match(f).StepsInTurn, 0);
  EXPECT_EQ(Match(f).TurnCount, 1);
  EXPECT_EQ(Match(f).TurnStartX, 48);
  EXPECT_EQ(Match(f).TurnStartY, 0);
  g.Run("key Up\nkey Up");  // move the marker off the mark
  EXPECT_EQ(g.Px(SX(48) + 2, SY(0) - 2), clLime);  // ring of the turn mark
  EXPECT_EQ(g.Px(3 + 6, 3 + 3), FlagsOf(f).Aqua.At(6, 3));  // aqua to move: left corners
  EXPECT_EQ(g.Px(626 + 6, 3 + 3), FlagsOf(f).Plain.At(6, 3));
  // Aqua's steps are drawn in aqua.
  g.Run("key Down\nkey Down\nkey Down\nkey Enter");
  // Two Ups and three Downs put the marker at (48, 16), one step below the ball, so y = 8 is
  // halfway along the new line.
  EXPECT_EQ(g.Px(SX(48), SY(8)), clAqua);
}

TEST(Steps, CursorStopsAtTheEdges) {
  TestGame g;
  g.Run("key F2");
  Game& f = *g;
  // Each loop presses more often than the field is wide or high: 14 Ups, 30 Downs, 20 Lefts and 40
  // Rights would already reach the edges.
  for (int i = 0; i < 20; ++i) g.Run("key Up");
  EXPECT_EQ(Match(f).MarkerY, -224);
  for (int i = 0; i < 40; ++i) g.Run("key Down");
  EXPECT_EQ(Match(f).MarkerY, 256);
  for (int i = 0; i < 30; ++i) g.Run("key Left");
  EXPECT_EQ(Match(f).MarkerX, -320);
  for (int i = 0; i < 50; ++i) g.Run("key Right");
  EXPECT_EQ(Match(f).MarkerX, 320);
  EXPECT_EQ(Match(f).FromX, 0);
  EXPECT_EQ(Match(f).StepsInTurn, 0);
}

TEST(Steps, ClicksSnapToTheNearestLatticePoint) {
  struct Case {
    int x, y, bx, by;
  };
  // Exact halves go to the even multiple of 16: pixel 328 is 8 past the centre and gives 0, while
  // 344 is 24 past it and gives 32. Pixel (642, 482) lies just outside the picture but still snaps
  // to the corner.
  const Case cases[] = {{328, 232, 0, 0},     {344, 248, 32, 32},  {0, 0, -320, -224},
                        {312, 216, 0, 0},     {296, 200, -32, -32}, {640, 480, 320, 256},
                        {642, 482, 320, 256}, {327, 225, 0, 0}};
  for (const Case& c : cases) {
    TestGame g;
    g.Run("key F2\ndown left " + std::to_string(c.x) + " " + std::to_string(c.y));
    EXPECT_EQ(Match(g).MarkerX, c.bx) << c.x << "," << c.y;
    EXPECT_EQ(Match(g).MarkerY, c.by) << c.x << "," << c.y;
  }
}

TEST(Steps, SpaceGivesTheFirstKickoffToAquaInTwoPlayerMode) {
  TestGame g;
  g.Run("key F2\nkey Space");
  Game& f = *g;
  EXPECT_EQ(Match(f).Side, Side::Aqua);
  EXPECT_EQ(Match(f).MatchStarted, 1);
  EXPECT_EQ(Match(f).KickoffGiven, 1);
  EXPECT_EQ(Match(f).TurnCount, 1);
  EXPECT_EQ(g.Px(318, 224), clRed);
  const auto h = Pic(f).Hash();
  g.Run("key Space");  // only once per match
  EXPECT_EQ(Pic(f).Hash(), h);
  // Until now the marker sat on the kickoff spot. Stepping down takes it away, so the rings at 322
  // and 323 can be read.
  g.Run("key Down\nkey Enter");
  EXPECT_EQ(Match(f).StepsInTurn, 1);
  EXPECT_EQ(g.Px(SX(0), SY(8)), clAqua);
  EXPECT_EQ(g.Px(322, 224), clAqua);  // aqua turn mark over the lime kickoff spot
  EXPECT_EQ(g.Px(323, 224), clLime);
}

TEST(Steps, KeysWithoutMeaningOnlyRedrawTheMarker) {
  TestGame g;
  g.Run("key F2\nkey Right\nkey Enter");
  const auto h = Pic(g).Hash();
  g.Run("key S\nkey F1\nkey F3\nkey Space");
  // An equal hash means the marker was taken off and redrawn without a trace. With a step already
  // made, Space no longer hands over the kickoff.
  EXPECT_EQ(Pic(g).Hash(), h);
  EXPECT_EQ(Match(g).StepsInTurn, 1);
  EXPECT_EQ(Match(g).Resume, ResumePoint::Input);
}

// After a line drawn towards it, the ball's own point can still read free; a confirm there is
// refused like a confirm on any used point.
TEST(Steps, ConfirmOnTheBallsOwnSilverPointIsRefused) {
  TestGame g;
  g.Run("key F2");
  Game& f = *g;
  MoveBallTo(f, 64, 64);  // an untouched point: the ball "stands" on silver
  const auto h = Pic(f).Hash();
  g.Run("key Enter");
  EXPECT_EQ(Match(f).StepsInTurn, 0);
  EXPECT_EQ(Match(f).BlockTestDue, 0);
  EXPECT_EQ(Match(f).Resume, ResumePoint::Input);
  EXPECT_EQ(Pic(f).Hash(), h);
  // The click places the marker on the ball itself before confirming, so the mouse path is refused
  // as well.
  g.Run(ClickAt(64, 64));
  EXPECT_EQ(Match(f).StepsInTurn, 0);
}

}  // namespace
}  // namespace corv
