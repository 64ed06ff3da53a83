#pragma once
#include <string>

#include "match/match_state.h"

namespace corv {

// The score as the title screen and the end of a rally show it: the aqua side's goals stand left
// of the colon.
inline std::string ScoreText(const MatchState& m) {
  return std::to_string(m.AquaGoals) + ":" + std::to_string(m.LimeGoals);
}

}  // namespace corv
