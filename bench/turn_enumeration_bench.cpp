// Positions a second: whole turns enumerated from the positions of the Expert matches kept in
// bench/expert/ (turn_reference.h), by the Expert's model and by the lean reference generator,
// and the search itself choosing at the same positions.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "opponent/classic_expert_search.h"
#include "opponent/expert_search.h"
#include "turn_positions.h"
#include "turn_reference.h"

namespace corv {
namespace {

const std::vector<LatticePosition>& Positions() {
  static const std::vector<LatticePosition> positions = bench::ExpertCorpusPositions();
  return positions;
}

template <typename Count>
void PositionsASecond(benchmark::State& state, Count count) {
  std::uint64_t total = 0;
  Positions();  // read before the clock starts
  for (auto _ : state)
    for (const LatticePosition& p : Positions()) total += count(p);
  state.counters["start_positions"] = static_cast<double>(Positions().size());
  state.counters["positions_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}

void TurnsReference(benchmark::State& state) {
  static const bench::TurnReference::Rays rays = bench::TurnReference::MakeRays(Positions().front().Board);
  std::vector<bench::TurnReference> refs;
  for (const LatticePosition& p : Positions()) refs.emplace_back(p, rays);
  std::uint64_t total = 0;
  for (auto _ : state)
    for (bench::TurnReference& r : refs) total += r.Count();
  state.counters["positions_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
BENCHMARK(TurnsReference)->Unit(benchmark::kMillisecond);

void TurnsModel(benchmark::State& state) {
  RayTable rays;
  rays.Prepare(Positions().front().Board);
  PositionsASecond(state, [&rays](const LatticePosition& start) {
    LatticePosition p = start;
    return bench::ModelTurnPositions(p, rays, p.Actor());
  });
}
BENCHMARK(TurnsModel)->Unit(benchmark::kMillisecond);

void TurnsModelCopies(benchmark::State& state) {
  PositionsASecond(state, [](const LatticePosition& p) { return bench::CopyTurnPositions(p, p.Actor()); });
}
BENCHMARK(TurnsModelCopies)->Unit(benchmark::kMillisecond);

// A search's own rate: positions it plays a second while choosing, evaluation and table
// included, over every 8th position (200 000 positions each); the stronger search and the
// Expert mode's own on the same positions.
template <typename Search>
void SearchPositionsWith(benchmark::State& state) {
  Search search;
  std::uint64_t total = 0;
  // The positions are read before the clock starts (replaying the matches, the Expert's
  // searches included, takes longer than what is measured).
  Positions();
  for (auto _ : state)
    for (std::size_t i = 0; i < Positions().size(); i += 8) {
      const LatticePosition& p = Positions()[i];
      total += search.Choose(p, p.Actor()).Nodes;
    }
  state.counters["positions_per_s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
void SearchPositions(benchmark::State& state) { SearchPositionsWith<ExpertSearch>(state); }
BENCHMARK(SearchPositions)->Unit(benchmark::kMillisecond)->Iterations(1);
void ClassicSearchPositions(benchmark::State& state) { SearchPositionsWith<ClassicExpertSearch>(state); }
BENCHMARK(ClassicSearchPositions)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace corv
