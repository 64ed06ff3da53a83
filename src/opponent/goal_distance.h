#pragma once
#include <array>
#include <cstdint>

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
  // A leaf's worth for `actor` with the ball at (col, row): ten for each step its own goal is
  // further than its target (the weight of a column in the plain evaluation). A goal no free
  // path reaches counts as kFar steps away.
  int Worth(Side actor, int col, int row) const {
    return kStepWorth * (Capped(OwnGoalCol(actor), col, row) - Capped(TargetCol(actor), col, row));
  }

  static constexpr int kStepWorth = 10;
  static constexpr int kFar = 48;

 private:
  using Map = std::array<std::array<std::uint8_t, kLatticeCols>, kLatticeRows>;
  int Capped(int goalCol, int col, int row) const {
    const int d = To(goalCol, col, row);
    return d < kFar ? d : kFar;
  }
  static void Fill(const LatticeBoard& b, int goalCol, Map& out);
  Map left_{}, right_{};
};

}  // namespace corv
