#pragma once
// The Expert's turn, timed on every position of the Expert matches kept in bench/expert/ where
// Space hands it the move: the whole handler, the search, its line played click by click and
// any kicks that follow. Shared by the native benchmark and the one that runs in the browser.
// With a planner, the Expert plans with it there instead (the stronger search).
#include <algorithm>
#include <chrono>
#include <vector>

#include "computer_turn_corpus.h"

namespace corv::bench {

struct ExpertFigures {
  std::vector<double> us;    // per position: the median of its repetitions
  std::vector<int> depths;   // turns the search completed
};

inline ExpertFigures MeasureExpertTurns(int reps, ExpertPlanner* planner = nullptr) {
  ExpertFigures out;
  for (const std::vector<ScriptEvent>& events : LoadCorpus(CORVANTA_SOURCE_DIR "/bench/expert")) {
    auto f = test::NewTestGame();
    for (const ScriptEvent& ev : events) {
      const MatchState& m = Match(f);
      const bool handsOver = m.Mode == GameMode::Expert && !m.OnTitleScreen && !m.RallyOver &&
                             m.Side == Side::Aqua && m.BallFree && !m.FreeKickActive &&
                             ev.kind == ScriptEvent::Kind::Key && ev.key == 32;
      if (handsOver) {
        std::vector<double> times;
        for (int r = 0; r < reps; ++r) {
          Game copy = *f;
          GameTestAccess::ExpertOf(copy).Planner = planner;
          const auto t0 = std::chrono::steady_clock::now();
          copy.OnKey(32);
          const auto t1 = std::chrono::steady_clock::now();
          times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
          if (r == 0) out.depths.push_back(GameTestAccess::ExpertOf(copy).LastLine().Depth);
        }
        std::nth_element(times.begin(), times.begin() + reps / 2, times.end());
        out.us.push_back(times[reps / 2]);
      }
      ApplyEvent(*f, ev);
    }
  }
  return out;
}

}  // namespace corv::bench
