#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/fluid_player.h"

namespace {

const std::string kTune = std::string(CORVANTA_SOURCE_DIR) + "/assets/corvanti.mid";

// The first M: synthesiser and soundfont come into memory.
void BM_MusicFirstOpen(benchmark::State& state) {
  for (auto _ : state) {
    corv::FluidPlayer player([] {});
    player.SetFileName(kTune);
    std::string error;
    if (!player.Open(error)) state.SkipWithError(error.c_str());
  }
}
BENCHMARK(BM_MusicFirstOpen)->Unit(benchmark::kMillisecond);

// Every later start: the tune ended and the game opens and plays it again.
void BM_MusicRestart(benchmark::State& state) {
  corv::FluidPlayer player([] {});
  player.SetFileName(kTune);
  std::string error;
  if (!player.Open(error)) state.SkipWithError(error.c_str());
  for (auto _ : state) {
    if (!player.Open(error) || !player.Play(error)) state.SkipWithError(error.c_str());
  }
}
BENCHMARK(BM_MusicRestart)->Unit(benchmark::kMicrosecond);

// One pull of the audio output (1024 frames, 23 ms of sound) in the middle of the tune.
void BM_MusicRender1024(benchmark::State& state) {
  corv::FluidPlayer player([] {});
  player.SetFileName(kTune);
  std::string error;
  if (!player.Open(error) || !player.Play(error)) state.SkipWithError(error.c_str());
  std::vector<float> buffer(2 * 1024);
  for (int i = 0; i < 20 * 44100 / 1024; ++i) player.Render(buffer.data(), 1024);
  for (auto _ : state) {
    player.Render(buffer.data(), 1024);
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(BM_MusicRender1024)->Unit(benchmark::kMicrosecond);

}  // namespace
