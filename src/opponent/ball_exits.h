#pragma once
#include <algorithm>
#include <bit>
#include <cstdint>

#include "opponent/lattice.h"

namespace corv {

// A leaf's worth for the side to step at a turn start from the ball's free neighbours: a ball
// with one or two ways out may leave its side stuck within the turn, and the other side kicks.
// Three ways out and more count alike.
// `stepDirs` is LatticeBoard::StepDirsAt at the ball.
inline int ExitsWorth(std::uint16_t stepDirs) {
  constexpr int kExitWorth = 15;
  return kExitWorth * std::min(std::popcount(static_cast<unsigned>(stepDirs)), 3);
}

}  // namespace corv
