// The Expert's turn over the Expert matches kept in bench/expert/ (expert_turn_corpus.h).
#include <benchmark/benchmark.h>

#include <algorithm>

#include "expert_turn_corpus.h"

namespace corv {
namespace {

void MeasureTurns(benchmark::State& state, ExpertPlanner* planner) {
  for (auto _ : state) {
    const bench::ExpertFigures fig = bench::MeasureExpertTurns(3, planner);
    std::vector<double> us = fig.us;
    std::sort(us.begin(), us.end());
    double total = 0;
    for (double u : us) total += u;
    state.SetIterationTime(total / 1e6);
    std::vector<int> depths = fig.depths;
    std::sort(depths.begin(), depths.end());
    state.counters["positions"] = static_cast<double>(us.size());
    state.counters["median_us"] = us.empty() ? 0 : us[us.size() / 2];
    state.counters["max_us"] = us.empty() ? 0 : us.back();
    state.counters["median_depth"] = depths.empty() ? 0 : depths[depths.size() / 2];
  }
}
// The game's Expert mode, and the stronger search playing the same turns (full-budget kicks).
void ExpertTurn(benchmark::State& state) { MeasureTurns(state, nullptr); }
BENCHMARK(ExpertTurn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
void StrongExpertTurn(benchmark::State& state) {
  StrongExpertPlanner planner;
  MeasureTurns(state, &planner);
}
BENCHMARK(StrongExpertTurn)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corv
