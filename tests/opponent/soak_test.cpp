// Seeded random games against the computer through the real handlers. After every input the
// engine must rest at its input point with the state in range; Esc twice must always end the
// program. CORVANTA_SOAK_INPUTS sets the number of inputs per mode (hundreds of thousands by
// hand; a few thousand by default).
#include <gtest/gtest.h>

#include <string>

#include "parts.h"
#include "opponent/random_play.h"

namespace corv {
namespace {

std::string Problems(const Game& f) {
  std::string p;
  if (Match(f).Resume != ResumePoint::Input && Match(f).Resume != ResumePoint::ComputerTurnDone)
    p += std::string("label ") + ResumePointName(Match(f).Resume) + "; ";
  if (Match(f).InputBusy != 0) p += "busy; ";
  if (GameTestAccess::LastCallStations(G(f)) >= Game::kMaxStationsPerCall) p += "stations; ";
  if (Match(f).MarkerX < -320 || Match(f).MarkerX > 320 || Match(f).MarkerY < -224 || Match(f).MarkerY > 256) p += "ball; ";
  if (Match(f).FromX < -320 || Match(f).FromX > 320 || Match(f).FromY < -224 || Match(f).FromY > 256) p += "from; ";
  if (Match(f).Side != Side::Lime && Match(f).Side != Side::Aqua) p += "side; ";
  // A goal on the computer's third step ends the turn before the count is reset; the rally is
  // over then (or the title screen shown) and the next one starts from a reset.
  if (Match(f).RallyOver == 0 && Match(f).OnTitleScreen == 0 && (Match(f).StepsInTurn < 0 || Match(f).StepsInTurn > 2)) p += "steps; ";
  if (f.Ended()) p += "ended; ";
  return p;
}

void Soak(bool advanced, std::uint64_t seed) {
  const std::uint64_t inputs = test::EnvCount("CORVANTA_SOAK_INPUTS", 4000);
  Rng rng(seed);
  auto f = test::NewTestGame();
  std::uint64_t turns = 0, goals = 0, kicks = 0;
  for (std::uint64_t i = 0; i < inputs; ++i) {
    const bool computer = test::ComputerWouldMove(*f);
    const int score = Match(f).LimeGoals + Match(f).AquaGoals;
    test::RandomInput(*f, rng, advanced);
    turns += computer && Match(f).MoveTally > 0 ? 1 : 0;
    goals += Match(f).LimeGoals + Match(f).AquaGoals != score ? 1 : 0;
    kicks += Match(f).FreeKickActive;
    const std::string p = Problems(*f);
    ASSERT_EQ(p, "") << "seed " << seed << " input " << i;
    if (i % 499 == 0) {
      Game copy = *f;
      copy.OnKey(test::kVkEsc);
      copy.OnKey(test::kVkEsc);
      ASSERT_TRUE(copy.Ended()) << "seed " << seed << " input " << i;
    }
  }
  ::testing::Test::RecordProperty("computer_moves", static_cast<int>(turns));
  ::testing::Test::RecordProperty("score_changes", static_cast<int>(goals));
  ::testing::Test::RecordProperty("inputs_with_free_kick_offered", static_cast<int>(kicks));
  EXPECT_GT(turns, inputs / 50);
}

TEST(Soak, NoviceRandomGames) { Soak(false, 1001); }
TEST(Soak, AdvancedRandomGames) { Soak(true, 1002); }

}  // namespace
}  // namespace corv
