#include <gtest/gtest.h>

#include "board_helpers.h"
#include "game/score.h"

namespace corv {
namespace {

using namespace corv::testing;

// A lime step from `ball` into the point `target` whose neighbours are used, except `open`.
struct Pocket {
  const char* name;
  int ballx, bally, tx, ty;
  std::initializer_list<std::pair<int, int>> open;
  bool crossed_open_cell;  // the open diagonal's cell already has a line through it
  bool expect_free;
};

void StepIntoPocket(TestGame& g, const Pocket& p) {
  g.Run("key F2");
  Game& f = *g;
  UseNeighbours(f, p.tx, p.ty, p.open);
  for (auto o : p.open)
    if (p.crossed_open_cell) CrossCell(f, p.tx + std::min(o.first, 0), p.ty + std::min(o.second, 0));
  MoveBallTo(f, p.ballx, p.bally);
  g.Run(ClickAt(p.tx, p.ty));
}

TEST(BlockedBall, NeighbourProbes) {
  const Pocket cases[] = {
      {"all used", 0, 0, 16, 0, {}, false, false},
      {"upper right open", 0, 0, 16, 0, {{16, -16}}, false, true},
      {"upper right open but crossed", 0, 0, 16, 0, {{16, -16}}, true, false},
      {"lower left open but crossed", 0, 0, 16, 0, {{-16, 16}}, true, false},
      {"straight neighbour open", 0, 0, 16, 0, {{0, 16}}, false, true},
      {"next to the left goal mouth", -288, 0, -304, 0, {}, false, true},
      {"next to the right goal mouth", 288, 0, 304, 0, {}, false, true},
      {"next to the left goal, outside the mouth", -288, -96, -304, -96, {}, false, false},
      // On the lowest row the lower probes read the blue border, so they never count.
      {"lowest row", 0, 240, 16, 240, {}, false, false},
  };
  for (const Pocket& p : cases) {
    TestGame g;
    StepIntoPocket(g, p);
    Game& f = *g;
    EXPECT_EQ(Match(f).StepsInTurn, 1) << p.name;
    EXPECT_EQ(Match(f).BallFree, p.expect_free ? 1 : 0) << p.name;
    EXPECT_EQ(Match(f).FreeKickActive, p.expect_free ? 0 : 1) << p.name;
    EXPECT_EQ(Match(f).FromX, p.tx) << p.name;
    EXPECT_EQ(Match(f).Resume, ResumePoint::Input) << p.name;
    EXPECT_EQ(CountColour(f, clFuchsia) > 0, !p.expect_free) << p.name;
  }
}

TEST(FreeKick, OfferedToTheOtherSideTakenAndTheStuckSideMovesNext) {
  TestGame g;
  StepIntoPocket(g, {"", 0, 0, 16, 0, {}, false, false});
  Game& f = *g;
  ASSERT_EQ(Match(f).FreeKickActive, 1);
  // The kicker (aqua) is shown in the corners.
  EXPECT_EQ(g.Px(3 + 6, 3 + 3), FlagsOf(f).Aqua.At(6, 3));
  // Ray 2 (up) flies six points: landing mark at (16, -96).
  EXPECT_EQ(Landing(f).EndX(2), 16);
  EXPECT_EQ(Landing(f).EndY(2), -96);
  EXPECT_EQ(g.Px(SX(16), SY(-96)), clFuchsia);
  // Arrows to the mark, then Enter: the kick.
  g.Run("key Up\nkey Up\nkey Up\nkey Up\nkey Up\nkey Up\nkey Enter");
  EXPECT_EQ(Match(f).MarkerX, 16);
  EXPECT_EQ(Match(f).MarkerY, -96);
  EXPECT_EQ(Match(f).FromY, -96);
  EXPECT_EQ(Match(f).TurnStartY, -96);
  EXPECT_EQ(Match(f).Side, Side::Lime);  // the side that was stuck moves next
  EXPECT_EQ(Match(f).StepsInTurn, 0);
  EXPECT_EQ(Match(f).FreeKickActive, 0);
  EXPECT_EQ(Match(f).BallFree, 1);
  EXPECT_EQ(CountColour(f, clFuchsia), 0);
  EXPECT_EQ(g.Px(SX(16), SY(-56)), clAqua);       // the kick's line over the field
  EXPECT_EQ(g.Px(SX(16) - 1, SY(-96)), clAqua);   // landing point painted in the kicker's colour
  EXPECT_EQ(Match(f).Resume, ResumePoint::Input);
}

TEST(FreeKick, DiagonalKickPaintsItsOrigin) {
  TestGame g;
  StepIntoPocket(g, {"", 0, 0, 16, 0, {}, false, false});
  Game& f = *g;
  ASSERT_EQ(Landing(f).EndX(3), 112);
  ASSERT_EQ(Landing(f).EndY(3), -96);
  g.Run(ClickAt(112, -96));
  EXPECT_EQ(Match(f).MarkerX, 112);
  // The lines run one pixel past the origin, so its whole block (lime before) turns aqua.
  for (auto [x, y] : {std::pair{335, 223}, {336, 223}, {335, 224}, {336, 224}})
    EXPECT_EQ(g.Px(x, y), clAqua) << x << "," << y;
  EXPECT_EQ(g.Px(337, 225), clBlack);
  EXPECT_EQ(g.Px(SX(64), SY(-48)), clAqua);
}

TEST(FreeKick, LandingOnTheGoalLineScores) {
  TestGame g;
  StepIntoPocket(g, {"", 256, 0, 272, 0, {}, false, false});
  Game& f = *g;
  ASSERT_EQ(Landing(f).EndX(4), 320);  // the right ray enters the open mouth
  g.Run(ClickAt(320, 0));
  EXPECT_EQ(Match(f).AquaGoals, 1);
  EXPECT_EQ(Match(f).LimeGoals, 0);
  EXPECT_EQ(Match(f).RallyOver, 1);
  EXPECT_EQ(Match(f).NextKickoff, NextKickoff::Lime);
  EXPECT_EQ(Match(f).FreeKickActive, 1);  // the scorer's pictures stay up with the score
  EXPECT_GT(CountColour(f, clFuchsia), 0);
  EXPECT_EQ(Match(f).Resume, ResumePoint::Input);
  EXPECT_EQ(ScoreText(Match(f)), "1:0");
}

// The stuck side may still step diagonally across a line; the offered kick then lapses and its
// landing marks must not stay behind as targets.
TEST(FreeKick, AStepInsteadOfTheKickTakesTheMarksAway) {
  TestGame g;
  StepIntoPocket(g, {"", 0, 0, 16, 0, {{16, -16}}, true, false});
  Game& f = *g;
  ASSERT_EQ(Match(f).FreeKickActive, 1);
  const int fuchsia_on_field = CountColour(f, clFuchsia);
  ASSERT_GT(fuchsia_on_field, 0);
  g.Run(ClickAt(32, -16));  // the lime side steps across the crossed cell
  EXPECT_EQ(Match(f).StepsInTurn, 2);
  EXPECT_EQ(CountColour(f, clFuchsia), 0);
  EXPECT_EQ(Match(f).FreeKickActive, 0);
  EXPECT_EQ(g.Px(SX(112), SY(0)), clSilver);  // where the right ray's mark was
}

TEST(Goals, EachGoalLineCountsForItsAttackerAndTheScoreCarriesOver) {
  TestGame g;
  g.Run("key F2");
  Game& f = *g;
  MoveBallTo(f, 304, 0);
  g.Run(ClickAt(320, 0));  // lime into its own goal: a goal for aqua
  EXPECT_EQ(Match(f).AquaGoals, 1);
  EXPECT_EQ(Match(f).RallyOver, 1);
  EXPECT_EQ(Match(f).NextKickoff, NextKickoff::Lime);
  EXPECT_EQ(Match(f).Side, Side::Lime);
  g.Run("key Enter");  // any key starts the next rally, score kept
  EXPECT_EQ(Match(f).RallyOver, 0);
  EXPECT_EQ(Match(f).AquaGoals, 1);
  EXPECT_EQ(Match(f).Side, Side::Lime);
  EXPECT_EQ(Match(f).MarkerX, 0);
  MoveBallTo(f, -304, 16);
  g.Run(ClickAt(-320, 16));
  EXPECT_EQ(Match(f).LimeGoals, 1);
  EXPECT_EQ(Match(f).NextKickoff, NextKickoff::Aqua);
  EXPECT_EQ(ScoreText(Match(f)), "1:1");
  g.Run("down left 5 5");  // a click anywhere starts the next rally; aqua kicks off
  EXPECT_EQ(Match(f).Side, Side::Aqua);
  EXPECT_EQ(g.Px(320, 224), clAqua);
  EXPECT_EQ(Match(f).LimeGoals, 1);
  g.Run("key F3");  // F3 after a goal keeps the mode
  EXPECT_EQ(Match(f).Mode, GameMode::TwoPlayer);
}

TEST(Goals, CountsWrapAtByteSize) {
  TestGame g;
  g.Run("key F2");
  Game& f = *g;
  Match(f).AquaGoals = 255;
  MoveBallTo(f, 304, 0);
  g.Run(ClickAt(320, 0));
  EXPECT_EQ(Match(f).AquaGoals, 0);
}

}  // namespace
}  // namespace corv
