// The Expert at positions built for it: what it must take, what it must avoid, what it prefers.
#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

#include "board_helpers.h"
#include "opponent/expert.h"
#include "opponent/expert_search.h"

namespace corv {
namespace {

using testing::ClickAt;
using testing::MoveBallTo;
using testing::TestGame;
using testing::UsePoint;

using Points = std::initializer_list<std::pair<int, int>>;

int X(int col) { return 16 * col - 320; }
int Y(int row) { return 16 * row - 224; }

// An Expert match with the ball at lattice point (col, row), `side` to move at the start of its
// turn, and the points listed used.
void Arrange(TestGame& t, int col, int row, Side side, Points used) {
  t.Run("key F4");
  Game& g = *t;
  for (auto [c, r] : used) UsePoint(g, X(c), Y(r));
  // Used before the marker comes: the marker keeps what it covers.
  UsePoint(g, X(col), Y(row));
  MoveBallTo(g, X(col), Y(row));
  MatchState& m = Match(g);
  m.Side = side;
  m.StepsInTurn = 0;
  m.BallFree = true;
  m.MoveTally = 1;
}

struct GoalCase {
  const char* what;
  int col, row;
  Points used;
};

TEST(Expert, TakesAGoalWithinItsTurn) {
  const GoalCase cases[] = {
      {"three steps straight", 37, 14, {}},
      {"round a used point", 37, 14, {{38, 14}, {39, 14}}},
      {"into the mouth's lowest point", 38, 19, {}},
  };
  for (const GoalCase& c : cases) {
    TestGame t;
    Arrange(t, c.col, c.row, Side::Aqua, c.used);
    t.Run("key Space");
    EXPECT_EQ(Match(t).AquaGoals, 1) << c.what;
    EXPECT_EQ(Match(t).ComputerOutcome, ComputerOutcome::RightGoalLine) << c.what;
  }
}

TEST(Expert, NeverScoresIntoItsOwnGoalWhenItNeedNot) {
  // Beside its own goal with the way back closed: every step but those to the goal line and
  // along it; the goal line is one step away all turn long.
  TestGame t;
  Arrange(t, 2, 14, Side::Aqua, {{3, 13}, {3, 14}, {3, 15}, {2, 13}});
  t.Run("key Space");
  EXPECT_EQ(Match(t).LimeGoals, 0);
  EXPECT_NE(Match(t).ComputerOutcome, ComputerOutcome::LeftGoalLine);
  EXPECT_EQ(Match(t).Side, Side::Lime);
}

TEST(Expert, PrefersALineThatLeavesLimeStuck) {
  // Three steps down end in a pocket: the lime side is stuck there and the aqua side kicks,
  // which is worth more than any line to the right.
  TestGame t;
  Arrange(t, 10, 5, Side::Aqua, {{9, 7}, {11, 7}, {9, 8}, {11, 8}, {9, 9}, {10, 9}, {11, 9}});
  ExpertSearch search;
  const ExpertChoice c = search.Choose(GameTestAccess::ExpertView(*t), Side::Aqua);
  ASSERT_EQ(c.StepCount, 3);
  int col = 10, row = 5;
  for (int i = 0; i < 3; ++i) {
    col += kRayCol[c.Steps[i]];
    row += kRayRow[c.Steps[i]];
  }
  EXPECT_EQ(col, 10);
  EXPECT_EQ(row, 8);
  // In the game the line is played and the kick follows at once: lime moves next, elsewhere.
  t.Run("key Space");
  EXPECT_EQ(Match(t).Side, Side::Lime);
  EXPECT_FALSE(Match(t).FreeKickActive);
  EXPECT_GT(Match(t).FromX, X(10));
}

TEST(Expert, KicksIntoTheGoalWhenLimeIsStuck) {
  // Lime steps into a pocket five points from the right goal: the aqua side's kick scores.
  TestGame t;
  Arrange(t, 34, 14, Side::Lime,
        {{34, 13}, {35, 13}, {36, 13}, {36, 14}, {36, 15}, {35, 15}, {34, 15}});
  t.Run(ClickAt(X(35), Y(14)));
  EXPECT_EQ(Match(t).AquaGoals, 1);
  EXPECT_EQ(Match(t).MarkerX, 320);
}

// The arena's players are Experts outside a game: one given the game's view must choose what the
// game's own Expert chooses there, line and kick alike, with the same positions searched, when
// both play as the Expert mode does (kicks with an eighth of the budget) and when both plan with
// the stronger search (kicks with all of it).
TEST(Expert, AnExpertOutsideTheGameIsTheGamesPlayer) {
  for (const bool strong : {false, true}) {
    SCOPED_TRACE(strong ? "the stronger search" : "the Expert mode's search");
    StrongExpertPlanner insidePlanner, outsidePlanner;
    {
      TestGame t;
      Arrange(t, 10, 5, Side::Aqua, {{9, 7}, {11, 7}, {9, 8}, {11, 8}, {9, 9}, {10, 9}, {11, 9}});
      Expert outside;
      if (strong) outside.Planner = &outsidePlanner;
      if (strong) GameTestAccess::ExpertOf(*t).Planner = &insidePlanner;
      outside.PlanLine(GameTestAccess::ExpertView(*t));
      t.Run("key Space");
      const ExpertChoice& inside = GameTestAccess::ExpertOf(*t).LastLine();
      EXPECT_EQ(inside.Steps, outside.LastLine().Steps);
      EXPECT_EQ(inside.StepCount, outside.LastLine().StepCount);
      EXPECT_EQ(inside.Nodes, outside.LastLine().Nodes);
    }
    {
      // Lime steps into a pocket in midfield: the aqua side kicks, far from any goal.
      TestGame t;
      Arrange(t, 24, 10, Side::Lime, {{24, 9}, {25, 9}, {26, 9}, {26, 10}, {24, 11}, {25, 11}, {26, 11}});
      // The view the game's Expert kicks from: the same click in a match where a person kicks.
      Game copy = *t;
      GameTestAccess::Match(copy).Mode = GameMode::TwoPlayer;
      copy.OnMouseDown(MouseButton::Left, 320 + X(25), 224 + Y(10));
      ASSERT_TRUE(Match(copy).FreeKickActive);
      ASSERT_EQ(Match(copy).Side, Side::Lime);
      Expert outside;
      if (strong) outside.Planner = &outsidePlanner;
      if (strong) GameTestAccess::ExpertOf(*t).Planner = &insidePlanner;
      outside.StartKickRun();
      const int dir = outside.KickInRun(GameTestAccess::ExpertView(copy));
      t.Run(ClickAt(X(25), Y(10)));
      const ExpertChoice& inside = GameTestAccess::ExpertOf(*t).LastChoice();
      EXPECT_FALSE(Match(t).FreeKickActive);
      EXPECT_EQ(inside.KickDir, dir);
      EXPECT_EQ(inside.Nodes, outside.LastChoice().Nodes);
      const std::uint64_t half = Expert().Search.NodeBudget / 2;
      if (strong) EXPECT_GT(inside.Nodes, half);
      else EXPECT_LT(inside.Nodes, half);
    }
  }
}

TEST(Expert, F4StartsItOnlyFromTheTitleScreen) {
  TestGame t;
  t.Run("key F4");
  EXPECT_EQ(Match(t).Mode, GameMode::Expert);
  EXPECT_EQ(Match(t).MenuChoice, 4);
  EXPECT_FALSE(Match(t).OnTitleScreen);
  // During a match F4 does nothing, as in the other modes.
  TestGame n;
  n.Run("key F1\nkey Right");
  const std::uint64_t hash = Pic(n).Hash();
  const MatchState before = Match(n);
  n.Run("key F4");
  EXPECT_EQ(Pic(n).Hash(), hash);
  EXPECT_EQ(Match(n).KeyCode, before.KeyCode);
  EXPECT_EQ(Match(n).Mode, GameMode::Novice);
}

TEST(Expert, TheSamePositionGivesTheSameChoice) {
  TestGame a, b;
  a.Run("key F4\nkey Space");
  b.Run("key F4\nkey Space");
  EXPECT_EQ(Pic(a).Hash(), Pic(b).Hash());
  ExpertSearch s1, s2;
  s2.NodeBudget = s1.NodeBudget;
  const LatticePosition p = GameTestAccess::ExpertView(*a);
  const ExpertChoice c1 = s1.Choose(p, p.Actor());
  s1.Choose(p, p.Actor());  // a search before must not change the next one
  const ExpertChoice c2 = s1.Choose(p, p.Actor());
  const ExpertChoice c3 = s2.Choose(p, p.Actor());
  EXPECT_EQ(c1.Steps, c2.Steps);
  EXPECT_EQ(c1.Steps, c3.Steps);
  EXPECT_EQ(c1.Nodes, c3.Nodes);
}

}  // namespace
}  // namespace corv
