// The computer turn over the benchmark corpus (computer_turn_corpus.h), with the plain version
// kept with the tests for the speed-up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "computer_turn_corpus.h"
#include "opponent/reference_opponent.h"

namespace corv {
namespace {

using bench::ComputerTurnSteps;
using bench::Figures;
using bench::kRepetitions;
using bench::Measure;

void Report(benchmark::State& state, Figures fig) {
  double total = 0;
  for (double u : fig.us) total += u;
  state.SetIterationTime(total / 1e6);
  std::vector<double> sorted = fig.us;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted.empty() ? 0 : sorted[sorted.size() / 2];
  state.counters["positions"] = static_cast<double>(sorted.size());
  state.counters["median_us"] = median;
  state.counters["max_us"] = sorted.empty() ? 0 : sorted.back();
  state.counters["step_tests"] = fig.stepTests;
}

void ComputerTurn(benchmark::State& state) {
  for (auto _ : state) {
    Report(state, Measure(kRepetitions, ComputerTurnSteps));
  }
}
BENCHMARK(ComputerTurn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The plain version that follows the written rules line by line, for the speed-up.
void ComputerTurnPlain(benchmark::State& state) {
  for (auto _ : state) {
    Report(state, Measure(1, [](Game& f) { return ref::ReferenceTurn(f); }));
  }
}
BENCHMARK(ComputerTurnPlain)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corv
