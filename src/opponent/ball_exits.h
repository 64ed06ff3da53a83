#pragma once
#include <algorithm>

#include "opponent/lattice.h"

namespace corv {

// A leaf's worth for the side to step at a turn start from the ball's free neighbours: a ball
// with one or two ways out may leave its side stuck within the turn, and the other side kicks.
// Three ways out and more count alike.
inline int ExitsWorth(const LatticeBoard& b) {
  constexpr int kExitWorth = 15;
  int exits = 0;
  for (int d = 1; d <= kDirections && exits < 3; ++d) exits += b.CanStep(d) ? 1 : 0;
  return kExitWorth * std::min(exits, 3);
}

}  // namespace corv
