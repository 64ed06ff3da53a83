#pragma once
#include <array>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "opponent/lattice.h"

namespace corv {

// Steps from every point of a board to each goal line, over the points still free to step to
// (a diagonal counts as one step, whatever cell it crosses). The point a ball stands on gets one
// more than its nearest free neighbour, so the ball's own point has its distance too. Points no
// free path reaches get kUnreachable. Worked out once for a board; a search reads it at its
// leaves, where a few more points are used, as an estimate of how far each goal still is.
class GoalDistance {
 public:
  static constexpr std::uint8_t kUnreachable = 255;

  void Prepare(const LatticeBoard& b);
  // Steps from (col, row) to the goal line at `goalCol` (kLeftGoalCol or kRightGoalCol).
  int To(int goalCol, int col, int row) const {
    return (goalCol == kLeftGoalCol ? left_ : right_)[row][col];
  }
  // What the used points add to a leaf's worth for `actor` with the ball at (col, row): for
  // each step of detour (steps over free points beyond the straight way to the mouth) on the
  // way to its own goal kDetourWorth more, on the way to its target as much less. A goal no free
  // path reaches counts as kFar steps away.
  int Worth(Side actor, int col, int row) const {
    return kDetourWorth * (Detour(OwnGoalCol(actor), col, row) - Detour(TargetCol(actor), col, row));
  }

  static constexpr int kDetourWorth = 5;
  // The rows of the goal mouths: the points between the posts.
  static constexpr int kMouthFirstRow = 12, kMouthLastRow = 17;
  static constexpr int kFar = 48;

 private:
  using Map = std::array<std::array<std::uint8_t, kLatticeCols>, kLatticeRows>;
  // The straight way ignores used points: columns to the goal line, or rows to the mouth.
  int Detour(int goalCol, int col, int row) const {
    const int off = row < kMouthFirstRow ? kMouthFirstRow - row : (row > kMouthLastRow ? row - kMouthLastRow : 0);
    const int straight = std::max(std::abs(col - goalCol), off);
    const int d = To(goalCol, col, row);
    return (d < kFar ? d : kFar) - std::min(straight, kFar);
  }
  static void Fill(const LatticeBoard& b, int goalCol, Map& out);
  Map left_{}, right_{};
};

}  // namespace corv
