#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "game_fixture.h"
#include "replay/notation.h"

namespace corv {
namespace {

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<Turn> TurnsOf(const std::string& script, bool text) {
  std::vector<ScriptEvent> events;
  std::string error;
  EXPECT_TRUE(ParseScript(script, events, error)) << error;
  NewGameOptions options;
  options.assetsDir = testing::AssetsDir();
  options.text = text;
  return ReplayTurns(events, options);
}

// The turn list of every kept game is its *.turns file, whether the score is drawn in text or
// not; every input that moved the ball is explained, and the goals add up to the score.
TEST(Notation, KeptGamesReadAsTheirTurnLists) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(CORVANTA_SOURCE_DIR) / "tests" / "replays";
  int read = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".txt") continue;
    const std::string script = ReadFile(entry.path());
    const std::vector<Turn> turns = TurnsOf(script, true);
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(TurnListText(turns), ReadFile(fs::path(entry.path()).replace_extension(".turns"))) << name;
    EXPECT_EQ(TurnListText(TurnsOf(script, false)), TurnListText(turns)) << name;
    testing::TestGame game;
    game.Run(script);
    int lime = 0, aqua = 0;
    for (const Turn& t : turns) {
      EXPECT_FALSE(t.unexplained) << name << " at event " << t.event;
      if (t.goal) ++(t.scorer == Side::Lime ? lime : aqua);
    }
    EXPECT_EQ(lime, game->State().LimeGoals) << name;
    EXPECT_EQ(aqua, game->State().AquaGoals) << name;
    ++read;
  }
  EXPECT_GT(read, 0);
}

// Steps by keys and by clicks, a turn split over several inputs, moves of the marker that play
// nothing, and a new match that starts a new list.
TEST(Notation, StepsTurnsAndNewMatches) {
  const struct {
    const char* script;
    const char* list;
  } cases[] = {
      {"key F2\nkey Left\nkey Enter\nkey Up\nkey Enter\nkey Up\nkey Right\nkey Enter\n"
       "key Right\nkey Enter\n",
       "1. lime: \u2190\u2191\u2197\n2. aqua: \u2192\n"},
      // A click on the neighbour below, then one far away that the game refuses.
      {"key F2\ndown left 320 240\ndown left 600 40\nkey Left\nkey Left\n", "1. lime: \u2193\n"},
      {"key F2\nkey Left\nkey Enter\nkey Esc\n", "1. lime: \u2190\n"},
      {"key F2\nkey Left\nkey Enter\nkey Esc\nkey F2\nkey Down\nkey Enter\n", "1. lime: \u2193\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(TurnListText(TurnsOf(c.script, true)), c.list) << c.script;
}

// A change no step or kick can make is not passed off as one.
TEST(Notation, AnImpossibleChangeIsNotExplained) {
  testing::TestGame game;
  game.Run("key F2\n");
  const LatticePosition before = game->Lattice();
  LatticePosition after = before;
  after.Board.BallCol = static_cast<std::int8_t>(after.Board.BallCol + 5);
  std::vector<ExplainedAction> actions;
  EXPECT_FALSE(ExplainMove(before, after, false, Side::Lime, actions));
  after = before;
  after.Board.Step(4);
  after.Board.Step(4);
  ASSERT_TRUE(ExplainMove(before, after, false, Side::Lime, actions));
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].action.dir, 4);
  EXPECT_TRUE(actions[0].startsTurn);
  EXPECT_FALSE(actions[1].startsTurn);
}

}  // namespace
}  // namespace corv
