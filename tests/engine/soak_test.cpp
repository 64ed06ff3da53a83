#include <gtest/gtest.h>

#include <cstdlib>

#include "game_fixture.h"
#include "random_input.h"

namespace corv {
namespace {

long SoakInputs(long fallback) {
  const char* v = std::getenv("CORVANTA_SOAK_INPUTS");
  return v ? std::strtol(v, nullptr, 10) : fallback;
}

// Random 2 Player games through the real handlers: after every input the engine rests at its
// input point with the state in range.
TEST(Soak, TwoPlayerGamesStayConsistent) {
  const long total = SoakInputs(200000);
  long done = 0;
  int max_stations = 0;
  for (std::uint64_t seed = 1; done < total; ++seed) {
    testing::TestGame g;
    Rng rng(seed);
    for (int i = 0; i < 3000 && done < total; ++i, ++done) {
      const ScriptEvent ev = RandomEvent(*g, rng, 113, /*leave=*/false);
      ApplyEvent(*g, ev);
      const Game& f = *g;
      ASSERT_FALSE(f.Ended());
      ASSERT_TRUE(f.ResumeLabel == Label::Zero || f.ResumeLabel == Label::Corb1)
          << "seed " << seed << " input " << i << ": " << LabelText(f.ResumeLabel);
      ASSERT_EQ(f.InputBusy, 0);
      ASSERT_EQ(f.KeyCall, 0);
      ASSERT_EQ(f.MouseCall, 0);
      ASSERT_TRUE(f.Side == kLime || f.Side == kAqua);
      // A computer goal on its third step ends the rally before the turn's count is reset.
      ASSERT_TRUE(f.StepsInTurn >= 0 && f.StepsInTurn <= (f.RallyOver == 1 ? 3 : 2));
      ASSERT_TRUE(f.FromX >= -320 && f.FromX <= 320 && f.FromY >= -224 && f.FromY <= 256)
          << "seed " << seed << " input " << i;
      ASSERT_EQ(f.FromX % 16, 0);
      ASSERT_EQ(f.FromY % 16, 0);
      max_stations = std::max(max_stations, f.LastCallStations);
      ASSERT_LT(f.LastCallStations, Game::kMaxStationsPerCall);
    }
    // Esc twice always ends the game, from wherever it stands.
    g.Run("key Esc\nkey Esc");
    ASSERT_TRUE(g->Ended()) << "seed " << seed;
  }
  // The loop guard is far above anything normal play needs.
  EXPECT_LT(max_stations, 60);
  RecordProperty("max_stations_per_call", max_stations);
}

}  // namespace
}  // namespace corv
