// The search's settings: each evaluation is its own (a copy keeps it, and it scores positions
// otherwise than the columns alone), and the depth cap holds.
#include <gtest/gtest.h>

#include <vector>

#include "../../bench/turn_positions.h"
#include "opponent/expert_search.h"

namespace corv {
namespace {

TEST(ExpertSearchSettings, ACopyKeepsItsEvaluationAndDepthCap) {
  const std::vector<LatticePosition> all = bench::ExpertCorpusPositions();
  for (const auto eval : {ExpertSearch::Evaluation::GoalDistance, ExpertSearch::Evaluation::Exits}) {
    SCOPED_TRACE(static_cast<int>(eval));
    ExpertSearch set, plain;
    set.NodeBudget = plain.NodeBudget = 20000;
    set.Eval = eval;
    set.DepthLimit = plain.DepthLimit = 3;
    ExpertSearch copied(set), assigned;
    assigned = set;
    int compared = 0, differ = 0;
    for (std::size_t i = 0; i < all.size() && compared < 30; i += 7) {
      const LatticePosition& p = all[i];
      if (p.Phase != TurnPhase::Steps) continue;
      const ExpertChoice c = set.Choose(p, p.Actor());
      if (c.Depth == 0) continue;  // a goal within the turn: no evaluation involved
      ++compared;
      EXPECT_LE(c.Depth, 3) << "position " << i;
      for (ExpertSearch* other : {&copied, &assigned}) {
        const ExpertChoice o = other->Choose(p, p.Actor());
        EXPECT_EQ(o.Score, c.Score) << "position " << i;
        EXPECT_EQ(o.Steps, c.Steps) << "position " << i;
        EXPECT_EQ(o.Nodes, c.Nodes) << "position " << i;
      }
      differ += plain.Choose(p, p.Actor()).Score != c.Score;
    }
    EXPECT_GE(compared, 20);
    EXPECT_GT(differ, 0);
  }
}

}  // namespace
}  // namespace corv
