#pragma once
// Every position of the Expert matches kept in bench/expert/ where a side is to act (a turn's
// start or a kick), as the Expert reads it.
#include <vector>

#include "computer_turn_corpus.h"
#include "game/game_access.h"
#include "opponent/lattice.h"

namespace corv::bench {

inline std::vector<LatticePosition> ExpertCorpusPositions() {
  std::vector<LatticePosition> out;
  for (const std::vector<ScriptEvent>& events : LoadCorpus(CORVANTA_SOURCE_DIR "/bench/expert")) {
    auto f = test::NewTestGame();
    for (const ScriptEvent& ev : events) {
      ApplyEvent(*f, ev);
      const MatchState& m = Match(*f);
      if (m.Mode != GameMode::Expert || m.OnTitleScreen || m.RallyOver || !m.BallFree) continue;
      const LatticePosition p = GameTestAccess::ExpertView(*f);
      if (p.Phase == TurnPhase::Kick || p.StepsInTurn == 0) out.push_back(p);
    }
  }
  return out;
}

}  // namespace corv::bench
