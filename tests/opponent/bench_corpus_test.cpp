// Writes the benchmark's corpus of random games (bench/corpus/). Run by hand:
//   corvanta-tests --gtest_also_run_disabled_tests --gtest_filter='*GenerateBenchCorpus*'
#include <gtest/gtest.h>

#include <fstream>

#include "parts.h"
#include "opponent/random_play.h"

namespace corv {
namespace {

TEST(BenchCorpus, DISABLED_GenerateBenchCorpus) {
  for (int game = 0; game < 12; ++game) {
    // Odd game numbers play Advanced and even ones Novice, so the twelve files split six and six.
    const bool advanced = game % 2 == 1;
    // The seed depends only on the game number, 7000 to 7011, so each file has its own repeatable
    // stream.
    Rng rng(7000 + static_cast<std::uint64_t>(game));
    auto f = test::NewTestGame();
    char name[64];
    std::snprintf(name, sizeof name, "%s/bench/corpus/game_%02d.txt", CORVANTA_SOURCE_DIR, game);
    std::ofstream out(name);
    out << "# Seeded random " << (advanced ? "Advanced" : "Novice") << " game (seed "
        << 7000 + game << ") for the ComputerTurn benchmark.\n";
    for (int i = 0; i < 600; ++i) {
      // The event is drawn from the game's present state, so it must be applied before the next
      // draw.
      const ScriptEvent ev = test::RandomEvent(*f, rng, advanced, true);
      out << test::ScriptLine(ev) << "\n";
      ApplyEvent(*f, ev);
    }
    // An ofstream creates no directories; without bench/corpus it fails to open and this stops the
    // test.
    ASSERT_TRUE(out.good());
  }
}

}  // namespace
}  // namespace corv
