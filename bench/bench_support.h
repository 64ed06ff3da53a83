#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "replay.h"
#include "script.h"
#include "game/game.h"

namespace corv::bench {

// A game started on the shipped pictures and brought to a position by a script.
inline std::unique_ptr<Game> GameAfter(const std::string& script) {
  Host host;
  host.CurrentDir = CORVANTA_SOURCE_DIR "/assets";
  auto f = std::make_unique<Game>(host);
  f->picture.SetTextRenderer(nullptr);
  if (!f->Start()) return nullptr;
  f->Repaint();
  std::vector<ScriptEvent> events;
  std::string error;
  if (!ParseScript(script, events, error)) return nullptr;
  for (const ScriptEvent& ev : events) ApplyEvent(*f, ev);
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
    benchmark::DoNotOptimize(f.picture.Pixels().data());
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
