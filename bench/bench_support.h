#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "replay/new_game.h"
#include "parts.h"

namespace corv::bench {

// A game started on the shipped pictures and brought to a position by a script.
inline std::unique_ptr<Game> GameAfter(const std::string& script) {
  NewGameOptions o;
  o.assetsDir = CORVANTA_SOURCE_DIR "/assets";
  auto f = NewGame(o);
  if (f == nullptr || !RunScript(*f, script)) return nullptr;
  return f;
}

// Times `input` on a fresh copy of `start` per iteration (the copy is not timed) and reports
// the median and the slowest call in microseconds.
template <typename Input>
void TimeOnCopies(benchmark::State& state, const Game& start, Input input) {
  std::vector<double> us;
  for (auto _ : state) {
    Game f = start;
    const auto t0 = std::chrono::steady_clock::now();
    input(f);
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(Pic(f).Version());
    const double s = std::chrono::duration<double>(t1 - t0).count();
    state.SetIterationTime(s);
    us.push_back(s * 1e6);
  }
  if (us.empty()) return;
  std::sort(us.begin(), us.end());
  state.counters["median_us"] = us[us.size() / 2];
  state.counters["max_us"] = us.back();
}

}  // namespace corv::bench
