// Seeded random games against the computer through the real handlers. After every input the
// engine must rest at its input point with the state in range; Esc twice must always end the
// program. CORVANTA_SOAK_INPUTS sets the number of inputs per mode (hundreds of thousands by
// hand; a few thousand by default).
#include <gtest/gtest.h>

#include <string>

#include "opponent/random_play.h"

namespace corv {
namespace {

std::string Problems(const Game& f) {
  std::string p;
  if (f.ResumeLabel != Label::Zero && f.ResumeLabel != Label::Corb1)
    p += std::string("label ") + LabelText(f.ResumeLabel) + "; ";
  if (f.InputBusy != 0) p += "busy; ";
  if (f.LastCallStations >= Game::kMaxStationsPerCall) p += "stations; ";
  if (f.BallX < -320 || f.BallX > 320 || f.BallY < -224 || f.BallY > 256) p += "ball; ";
  if (f.FromX < -320 || f.FromX > 320 || f.FromY < -224 || f.FromY > 256) p += "from; ";
  if (f.Side != kLime && f.Side != kAqua) p += "side; ";
  // A goal on the computer's third step ends the turn before the count is reset; the rally is
  // over then (or the title screen shown) and the next one starts from a reset.
  if (f.RallyOver == 0 && f.OnTitleScreen == 0 && (f.StepsInTurn < 0 || f.StepsInTurn > 2)) p += "steps; ";
  if (f.Ended()) p += "ended; ";
  return p;
}

void Soak(bool advanced, std::uint64_t seed) {
  const std::uint64_t inputs = test::EnvCount("CORVANTA_SOAK_INPUTS", 4000);
  test::Rng rng(seed);
  auto f = test::NewForm();
  std::uint64_t turns = 0, goals = 0, kicks = 0;
  for (std::uint64_t i = 0; i < inputs; ++i) {
    const bool computer = test::ComputerWouldMove(*f);
    const int score = f->LimeGoals + f->AquaGoals;
    test::RandomInput(*f, rng, advanced);
    turns += computer && f->MoveTally > 0 ? 1 : 0;
    goals += f->LimeGoals + f->AquaGoals != score ? 1 : 0;
    kicks += f->FreeKickActive;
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
