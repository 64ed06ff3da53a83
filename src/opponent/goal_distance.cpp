#include "opponent/goal_distance.h"

namespace corv {

void GoalDistance::Prepare(const LatticeBoard& b) {
  Fill(b, kLeftGoalCol, left_);
  Fill(b, kRightGoalCol, right_);
}

// Breadth first over bit rows: each round reaches every neighbour of the free points reached in
// the round before; the used ones among them are labelled (the first round that reaches a point
// is its nearest) but lead nowhere.
void GoalDistance::Fill(const LatticeBoard& b, int goalCol, Map& out) {
  for (auto& row : out) row.fill(kUnreachable);
  LatticeBoard::Rows seen{}, frontier{};
  bool any = false;
  for (int r = 0; r < kLatticeRows; ++r) {
    frontier[r] = b.StepFree[r] & (std::uint64_t{1} << goalCol);
    seen[r] = frontier[r];
    if (frontier[r] != 0) {
      out[r][goalCol] = 0;
      any = true;
    }
  }
  constexpr std::uint64_t kField = (std::uint64_t{1} << kLatticeCols) - 1;
  for (int level = 1; any && level < kUnreachable; ++level) {
    LatticeBoard::Rows next{};
    any = false;
    for (int r = 0; r < kLatticeRows; ++r) {
      std::uint64_t around = frontier[r];
      if (r > 0) around |= frontier[r - 1];
      if (r + 1 < kLatticeRows) around |= frontier[r + 1];
      std::uint64_t reached = (around | around << 1 | around >> 1) & kField & ~seen[r];
      for (std::uint64_t m = reached; m != 0; m &= m - 1) out[r][__builtin_ctzll(m)] = static_cast<std::uint8_t>(level);
      seen[r] |= reached;
      next[r] = reached & b.StepFree[r];
      any = any || next[r] != 0;
    }
    frontier = next;
  }
}

}  // namespace corv
