// The ComputerTurn and ExpertTurn benchmarks inside the browser: the same corpora, positions and
// timing as the native ones (computer_turn_corpus.h, expert_turn_corpus.h), built as WebAssembly
// and run by apps/corvanta-web/tests/bench.mjs (not a part of the native benchmark program).
// Prints one line of figures for each, the computer turn's first.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "computer_turn_corpus.h"
#include "expert_turn_corpus.h"

int main() {
  using namespace corv::bench;
  const Figures fig = Measure(kRepetitions, ComputerTurnSteps);
  std::vector<double> sorted = fig.us;
  std::sort(sorted.begin(), sorted.end());
  double total = 0;
  for (double u : sorted) total += u;
  const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
  std::printf("positions=%zu median_us=%.3f mean_us=%.3f max_us=%.3f step_tests=%.1f\n",
              sorted.size(), median, sorted.empty() ? 0 : total / sorted.size(),
              sorted.empty() ? 0 : sorted.back(), fig.stepTests);
  const ExpertFigures expert = MeasureExpertTurns(3);
  std::vector<double> us = expert.us;
  std::sort(us.begin(), us.end());
  std::printf("expert positions=%zu median_us=%.3f max_us=%.3f\n", us.size(),
              us.empty() ? 0 : us[us.size() / 2], us.empty() ? 0 : us.back());
  return 0;
}
