// The computer's levels: how a level match starts, what every level still sees, and that a
// level's imperfection is drawn from the position alone.
#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <utility>

#include "board_helpers.h"
#include "opponent/level.h"
#include "replay/trace.h"

namespace corv {
namespace {

using testing::MoveBallTo;
using testing::TestGame;
using testing::UsePoint;

using Points = std::initializer_list<std::pair<int, int>>;

int X(int col) { return 16 * col - 320; }
int Y(int row) { return 16 * row - 224; }

void Arrange(TestGame& t, int level, int col, int row, Side side, Points used) {
  t.Run("level " + std::to_string(level));
  Game& g = *t;
  for (auto [c, r] : used) UsePoint(g, X(c), Y(r));
  UsePoint(g, X(col), Y(row));
  MoveBallTo(g, X(col), Y(row));
  MatchState& m = Match(g);
  m.Side = side;
  m.StepsInTurn = 0;
  m.BallFree = true;
  m.MoveTally = 1;
}

TEST(Level, TheLineStartsItsMatchOnlyFromTheTitleScreen) {
  for (int level = 1; level <= kLevelCount; ++level) {
    TestGame t;
    t.Run("level " + std::to_string(level));
    EXPECT_EQ(Match(t).Mode, LevelMode(level));
    EXPECT_EQ(GameModeName(Match(t).Mode), "level-" + std::to_string(level));
    EXPECT_FALSE(Match(t).OnTitleScreen);
    EXPECT_TRUE(Match(t).ComputerMode());
  }
  // During a match, or for a number that is no level, it does nothing.
  TestGame n;
  n.Run("key F1\nkey Right");
  const std::uint64_t hash = Pic(n).Hash();
  n.Run("level 4");
  n->OnLevel(0);
  n->OnLevel(9);
  EXPECT_EQ(Pic(n).Hash(), hash);
  EXPECT_EQ(Match(n).Mode, GameMode::Novice);
  TestGame title;
  const std::uint64_t titleHash = Pic(title).Hash();
  title->OnLevel(0);
  title->OnLevel(-3);
  title->OnLevel(9);
  EXPECT_TRUE(Match(title).OnTitleScreen);
  EXPECT_EQ(Pic(title).Hash(), titleHash);
}

TEST(Level, EveryLevelTakesAGoalWithinItsTurn) {
  const struct {
    const char* what;
    int col, row;
    Points used;
  } cases[] = {
      {"three steps straight", 37, 14, {}},
      {"round a used point", 37, 14, {{38, 14}, {39, 14}}},
      {"into the mouth's lowest point", 38, 19, {}},
  };
  for (int level = 1; level <= kLevelCount; ++level) {
    for (const auto& c : cases) {
      TestGame t;
      Arrange(t, level, c.col, c.row, Side::Aqua, c.used);
      t.Run("key Space");
      EXPECT_EQ(Match(t).AquaGoals, 1) << "level " << level << ": " << c.what;
    }
  }
}

TEST(Level, TheSamePositionGivesTheSameTurn) {
  // Two games of the same inputs play the same turns; a fresh search and a used one agree.
  for (int level : {1, 4, 7}) {
    const std::string script = "level " + std::to_string(level) + "\nkey Space\nkey Space";
    TestGame a, b;
    a.Run(script);
    b.Run(script);
    EXPECT_EQ(Pic(a).Hash(), Pic(b).Hash()) << level;
    const LatticePosition p = GameTestAccess::ExpertView(*a);
    ExpertSearch used, fresh;
    const ExpertChoice c1 = ChooseAtLevel(used, level, p);
    const ExpertChoice c2 = ChooseAtLevel(used, level, p);
    const ExpertChoice c3 = ChooseAtLevel(fresh, level, p);
    EXPECT_EQ(c1.Steps, c2.Steps) << level;
    EXPECT_EQ(c1.Steps, c3.Steps) << level;
    EXPECT_EQ(c1.Nodes, c3.Nodes) << level;
  }
}

TEST(Level, TheWeakestStraysFromTheBestWhereTheStrongestDoesNot) {
  // Over the turns of one match the beginner's first steps differ from the strongest's in many
  // positions, and each is a step the position allows.
  TestGame t;
  t.Run("level 8");
  int differ = 0, turns = 0;
  for (int input = 0; input < 40 && !Match(t).RallyOver; ++input) {
    const MatchState& m = Match(t);
    const LatticePosition p = GameTestAccess::ExpertView(*t);
    if (p.Phase == TurnPhase::Steps && p.StepsInTurn == 0) {
      ExpertSearch s;
      const ExpertChoice weak = ChooseAtLevel(s, 1, p);
      const ExpertChoice strong = ChooseAtLevel(s, 8, p);
      ASSERT_GT(weak.StepCount, 0);
      EXPECT_TRUE(p.Board.CanStep(weak.Steps[0]));
      differ += weak.Steps[0] != strong.Steps[0];
      ++turns;
    }
    if (m.Side == Side::Aqua && !m.FreeKickActive) {
      t.Run("key Space");
    } else {
      // Lime plays as level 8 would, one step at a time.
      ExpertSearch s;
      const ExpertChoice c = ChooseAtLevel(s, 8, p);
      const int dir = p.Phase == TurnPhase::Kick ? c.KickDir : c.Steps[0];
      ASSERT_NE(dir, 0);
      const int x = p.Phase == TurnPhase::Kick ? GameTestAccess::Landing(*t).EndX(dir) : m.FromX + 16 * kRayCol[dir];
      const int y = p.Phase == TurnPhase::Kick ? GameTestAccess::Landing(*t).EndY(dir) : m.FromY + 16 * kRayRow[dir];
      t.Run(testing::ClickAt(x, y));
    }
  }
  EXPECT_GE(turns, 8);
  EXPECT_GE(differ, turns / 4) << differ << " of " << turns;
}

}  // namespace
}  // namespace corv
