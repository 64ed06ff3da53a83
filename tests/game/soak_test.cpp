#include <gtest/gtest.h>

#include <cstdlib>

#include "parts.h"
#include "game_fixture.h"
#include "replay/random_input.h"
#include "replay/replay.h"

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
      ASSERT_TRUE(Match(f).Resume == ResumePoint::Input || Match(f).Resume == ResumePoint::ComputerTurnDone)
          << "seed " << seed << " input " << i << ": " << ResumePointName(Match(f).Resume);
      ASSERT_EQ(Match(f).InputBusy, 0);
      ASSERT_TRUE(Match(f).Side == Side::Lime || Match(f).Side == Side::Aqua);
      // A computer goal on its third step ends the rally before the turn's count is reset.
      ASSERT_TRUE(Match(f).StepsInTurn >= 0 && Match(f).StepsInTurn <= (Match(f).RallyOver == 1 ? 3 : 2));
      ASSERT_TRUE(Match(f).FromX >= -320 && Match(f).FromX <= 320 && Match(f).FromY >= -224 && Match(f).FromY <= 256)
          << "seed " << seed << " input " << i;
      ASSERT_EQ(Match(f).FromX % 16, 0);
      ASSERT_EQ(Match(f).FromY % 16, 0);
      max_stations = std::max(max_stations, GameTestAccess::LastCallStations(G(f)));
      ASSERT_LT(GameTestAccess::LastCallStations(G(f)), Game::kMaxStationsPerCall);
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
