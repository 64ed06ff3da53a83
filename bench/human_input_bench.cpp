// One person's input handled end to end through the real handlers.
#include "bench_support.h"
#include "board_helpers.h"

namespace corv::bench {
namespace {

// Each benchmark prepares one position up front, then times a single handler call on a fresh copy
// per iteration, so every call meets the same state and the setup stays out of the figures.
void Arrow(benchmark::State& state) {
  auto g = GameAfter("key F2\nkey Right\nkey Enter");
  TimeOnCopies(state, *g, [](Game& f) { f.OnKey(39); });
}
BENCHMARK(Arrow)->UseManualTime();

void EnterMakingAStep(benchmark::State& state) {
  auto g = GameAfter("key F2\nkey Right\nkey Enter\nkey Right");
  TimeOnCopies(state, *g, [](Game& f) { f.OnKey(13); });
}
BENCHMARK(EnterMakingAStep)->UseManualTime();

void EnterEndingATurn(benchmark::State& state) {
  auto g = GameAfter("key F2\nkey Right\nkey Enter\nkey Right\nkey Enter\nkey Down");
  TimeOnCopies(state, *g, [](Game& f) { f.OnKey(13); });
}
BENCHMARK(EnterEndingATurn)->UseManualTime();

// The lime side steps into a pocket (its neighbours used): the blocked test offers the kick.
std::unique_ptr<Game> BeforePocketStep() {
  auto g = GameAfter("key F2");
  testing::UseNeighbours(*g, 16, 0);
  return g;
}

void StepOfferingAFreeKick(benchmark::State& state) {
  auto g = BeforePocketStep();
  // The pitch centre is at pixel 320, 224, so this click is on the point 16, 0, whose neighbours
  // were used up.
  TimeOnCopies(state, *g, [](Game& f) { f.OnMouseDown(MouseButton::Left, 336, 224); });
}
BENCHMARK(StepOfferingAFreeKick)->UseManualTime();

void FreeKickTaken(benchmark::State& state) {
  auto g = BeforePocketStep();
  // Played on the shared start, so every copy begins with the kick already offered.
  g->OnMouseDown(MouseButton::Left, 336, 224);
  if (Match(g).FreeKickActive != 1) {
    state.SkipWithError("no free kick offered");
    return;
  }
  // Landing ends are offsets from the centre; adding 320 and 224 gives the pixel to click.
  const int x = 320 + Landing(g).EndX(2), y = 224 + Landing(g).EndY(2);
  TimeOnCopies(state, *g, [x, y](Game& f) { f.OnMouseDown(MouseButton::Left, x, y); });
}
BENCHMARK(FreeKickTaken)->UseManualTime();

}  // namespace
}  // namespace corv::bench
