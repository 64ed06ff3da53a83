// Steps to each goal over the free points, as the search's leaves read them.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "board_helpers.h"
#include "opponent/expert_search.h"
#include "opponent/goal_distance.h"

namespace corv {
namespace {

using testing::MoveBallTo;
using testing::TestGame;
using testing::UsePoint;

int X(int col) { return 16 * col - 320; }
int Y(int row) { return 16 * row - 224; }

// The model of an Expert match with the points listed used and the ball at (col, row).
LatticePosition Board(const std::vector<std::pair<int, int>>& used, int col = 20, int row = 14) {
  TestGame t;
  t.Run("key F4");
  for (auto [c, r] : used) UsePoint(*t, X(c), Y(r));
  UsePoint(*t, X(col), Y(row));
  MoveBallTo(*t, X(col), Y(row));
  return GameTestAccess::ExpertView(*t);
}

TEST(GoalDistance, CountsStepsOverFreePointsToEachMouth) {
  std::vector<std::pair<int, int>> wall;  // column 22 used but for one gap high up
  for (int r = 1; r < kLatticeRows - 1; ++r)
    if (r != 2) wall.push_back({22, r});
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> used;
    int col, row, left, right;
  };
  const Case cases[] = {
      {"the centre spot of an empty field", {}, 20, 14, 20, 20},
      {"beside the left mouth's post, one step out", {}, 2, 10, 2, 38},
      {"a wall with one gap: round it to the right", wall, 20, 14, 20, 12 + 18},
  };
  for (const Case& c : cases) {
    GoalDistance d;
    const LatticePosition p = Board(c.used, c.col, c.row);
    d.Prepare(p.Board);
    EXPECT_EQ(d.To(kLeftGoalCol, c.col, c.row), c.left) << c.what;
    EXPECT_EQ(d.To(kRightGoalCol, c.col, c.row), c.right) << c.what;
  }
}

TEST(GoalDistance, ABallShutInReachesNeitherGoal) {
  const LatticePosition p =
      Board({{19, 13}, {20, 13}, {21, 13}, {19, 14}, {21, 14}, {19, 15}, {20, 15}, {21, 15}});
  GoalDistance d;
  d.Prepare(p.Board);
  EXPECT_EQ(d.To(kLeftGoalCol, 20, 14), GoalDistance::kUnreachable);
  EXPECT_EQ(d.To(kRightGoalCol, 20, 14), GoalDistance::kUnreachable);
  EXPECT_EQ(d.Worth(Side::Aqua, 20, 14), 0);
  // Its used neighbours are one step from a free point, so they still have a distance.
  EXPECT_LT(d.To(kLeftGoalCol, 19, 14), GoalDistance::kUnreachable);
}

}  // namespace
}  // namespace corv
