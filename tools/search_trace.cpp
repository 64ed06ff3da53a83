// Prints every choice the stronger search makes over a fixed walk of positions: the boards of
// the Expert matches kept in bench/expert/, then a few turns of the search playing itself from
// some of them, at several budgets, with the other side deciding a kick and with the first
// action limited to one direction (as the levels ask). Two builds of the search that print the
// same lines make the same choices, scores and position counts: a change meant only to be
// faster is checked by comparing this output byte for byte.
//
//   corvanta-search-trace [--quick] > choices.txt
//   corvanta-search-trace --profile N   (the benchmark's searches N times over, for a profiler)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../bench/turn_positions.h"
#include "opponent/expert_search.h"

namespace corv {
namespace {

void Print(const char* what, std::size_t index, std::uint64_t budget, const ExpertChoice& c) {
  std::printf("%s %zu b%llu: steps", what, index, static_cast<unsigned long long>(budget));
  for (int i = 0; i < c.StepCount; ++i) std::printf(" %d", c.Steps[static_cast<std::size_t>(i)]);
  std::printf(" kick %d score %d depth %d nodes %llu\n", c.KickDir, c.Score, c.Depth,
              static_cast<unsigned long long>(c.Nodes));
}

// Plays the choice's line on `p`; false when it ends the rally.
bool PlayChoice(LatticePosition& p, const ExpertChoice& c) {
  if (p.Phase == TurnPhase::Kick) return c.KickDir != 0 && PlayAction(p, c.KickDir) == ActionResult::Play;
  const Side actor = p.Actor();
  for (int i = 0; i < c.StepCount; ++i) {
    if (PlayAction(p, c.Steps[static_cast<std::size_t>(i)]) != ActionResult::Play) return false;
    if (p.Actor() != actor) break;
  }
  return c.StepCount > 0;
}

int Run(bool quick) {
  const std::vector<LatticePosition> positions = bench::ExpertCorpusPositions();
  ExpertSearch search;  // one search throughout, its table's ages turning as in a match
  const std::uint64_t budgets[] = {3000, 40000, 200000, 1000000};
  const std::size_t stride = quick ? 16 : 4;
  std::uint64_t total = 0;
  for (std::uint64_t budget : budgets) {
    search.NodeBudget = budget;
    const std::size_t every = budget >= 1000000 ? stride * 4 : stride;
    for (std::size_t i = 0; i < positions.size(); i += every) {
      const LatticePosition& p = positions[i];
      const ExpertChoice c = search.Choose(p, p.Actor());
      total += c.Nodes;
      Print("position", i, budget, c);
      if (p.Phase == TurnPhase::Kick) {
        const ExpertChoice o = search.Choose(p, p.ToMove);
        total += o.Nodes;
        Print("other-decides", i, budget, o);
      }
      // The first action limited to each direction in turn, as a level straying searches.
      if (budget <= 40000 && i % (every * 4) == 0)
        for (int d = 1; d <= kDirections; ++d) {
          const ExpertChoice o = search.Choose(p, p.Actor(), static_cast<std::uint16_t>(1u << d));
          total += o.Nodes;
          Print("only-dir", i * 10 + static_cast<std::size_t>(d), budget, o);
        }
      // The search playing itself on from here.
      if (i % (every * 2) == 0) {
        LatticePosition q = p;
        for (int turn = 0; turn < 8; ++turn) {
          const ExpertChoice o = search.Choose(q, q.Actor());
          total += o.Nodes;
          Print("self-play", i * 10 + static_cast<std::size_t>(turn), budget, o);
          if (!PlayChoice(q, o)) break;
        }
      }
    }
  }
  std::printf("total nodes %llu\n", static_cast<unsigned long long>(total));
  return 0;
}

// The searches of the SearchPositions benchmark, `passes` times, with their rate.
int Profile(int passes) {
  const std::vector<LatticePosition> positions = bench::ExpertCorpusPositions();
  ExpertSearch search;
  std::uint64_t total = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (int pass = 0; pass < passes; ++pass)
    for (std::size_t i = 0; i < positions.size(); i += 8) total += search.Choose(positions[i], positions[i].Actor()).Nodes;
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%llu positions in %.3f s: %.2f M a second\n", static_cast<unsigned long long>(total), s, total / s / 1e6);
  return 0;
}

}  // namespace
}  // namespace corv

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "--profile") == 0) return corv::Profile(std::atoi(argv[2]));
  const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
  return corv::Run(quick);
}
