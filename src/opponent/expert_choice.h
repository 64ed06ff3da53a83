#pragma once
#include <array>
#include <cstdint>

namespace corv {

// What a search chose for the side to act: the steps of its line (up to three), or the
// direction of its kick, and what the search saw.
struct ExpertChoice {
  std::array<std::uint8_t, 3> Steps{};  // directions 1..8, 0 after the last
  int StepCount = 0;
  std::uint8_t KickDir = 0;  // for a kick: the direction of the chosen ray
  int Score = 0;             // from the acting side's view
  int Depth = 0;             // turns of the last search completed
  std::uint64_t Nodes = 0;   // positions visited (actions played)
};

}  // namespace corv
