// The ladder's interval is taken over colour pairs of matches, not over goals.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "../../tools/ladder_stats.h"

namespace corv {
namespace {

TEST(LadderStats, TheIntervalWidensWhenAMatchsGoalsHangTogether) {
  // The same 200 goals, 50 % to each side: in pairs that split them evenly the spread is none,
  // in pairs each won 20 to 0 by one side the spread is as wide as it gets. Counting goals as
  // independent games would give both the same interval.
  const std::vector<std::pair<int, int>> even(10, {10, 10});
  std::vector<std::pair<int, int>> lopsided;
  for (int i = 0; i < 10; ++i) lopsided.push_back(i % 2 == 0 ? std::pair{20, 0} : std::pair{0, 20});
  const ShareEstimate e = EstimateShare(even), l = EstimateShare(lopsided);
  EXPECT_DOUBLE_EQ(e.Share, 0.5);
  EXPECT_DOUBLE_EQ(l.Share, 0.5);
  EXPECT_DOUBLE_EQ(e.High - e.Low, 0.0);
  // Shares 0 and 1 alternately: standard error sqrt(0.25 * 10 / 9 / 10) = 0.1667.
  EXPECT_NEAR(l.High - l.Low, 2 * 1.96 * 0.16667, 1e-3);
  EXPECT_EQ(l.Samples, 10);
}

TEST(LadderStats, ShareWeighsEachGoalAndSkipsEmptySamples) {
  const struct {
    std::vector<std::pair<int, int>> samples;
    double share;
    int count;
  } cases[] = {
      {{{5, 15}, {10, 10}}, 25.0 / 40, 2},
      {{{0, 0}, {3, 1}, {0, 0}}, 0.25, 1},  // one sample: no interval narrower than all
      {{}, 0.0, 0},
  };
  for (const auto& c : cases) {
    const ShareEstimate e = EstimateShare(c.samples);
    EXPECT_DOUBLE_EQ(e.Share, c.share);
    EXPECT_EQ(e.Samples, c.count);
    if (c.count == 1) {
      EXPECT_TRUE(e.Low == 0 && e.High == 1);
    }
  }
  EXPECT_NEAR(EloOfShare(0.76), 200, 1.0);
  EXPECT_DOUBLE_EQ(EloOfShare(0.5), 0.0);
}

}  // namespace
}  // namespace corv
