#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <map>

#include "game_fixture.h"
#include "replay/notation.h"
#include "replay/random_input.h"
#include "replay/replay.h"

namespace corv {
namespace {

using testing::ReadFile;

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
  int read = 0;
  for (const fs::path& path : testing::KeptScripts()) {
    const std::string script = ReadFile(path);
    const std::vector<Turn> turns = TurnsOf(script, true);
    const std::string name = path.filename().string();
    EXPECT_EQ(TurnListText(turns), ReadFile(fs::path(path).replace_extension(".turns"))) << name;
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

// The list against the game's own state after every input: every input that moved the ball is
// explained, its actions move the ball as far as the input did, and each is made by a side that
// could make it: in 2 Player one action an input, a kick of the other side when the side to move
// was stuck and did not step, else a step of the side to move; against the computer, its input
// is all aqua's and the person's starts with lime's.
void CheckInputByInput(const std::string& name, const std::vector<ScriptEvent>& events) {
  NewGameOptions options;
  options.assetsDir = testing::AssetsDir();
  std::vector<MatchState> states;
  {
    std::unique_ptr<Game> game = NewGame(options);
    states.push_back(game->State());
    for (const ScriptEvent& e : events) {
      if (game->Ended()) break;
      ApplyEvent(*game, e);
      states.push_back(game->State());
    }
  }
  std::map<int, std::vector<std::pair<Side, BallAction>>> byEvent;
  for (const Turn& t : ReplayTurns(events, options)) {
    EXPECT_FALSE(t.unexplained) << name << " event " << t.event;
    for (const BallAction& a : t.actions) byEvent[a.event].push_back({t.side, a});
  }
  for (const auto& [event, actions] : byEvent) {
    const MatchState& was = states[event - 1];
    const MatchState& now = states[event];
    if (now.RallyOver) continue;  // the ball of a goal is the marker, not FromX
    int dx = 0, dy = 0;
    for (const auto& [side, a] : actions) {
      dx += 16 * a.length * kRayCol[a.dir];
      dy += 16 * a.length * kRayRow[a.dir];
    }
    EXPECT_EQ(dx, now.FromX - was.FromX) << name << " event " << event;
    EXPECT_EQ(dy, now.FromY - was.FromY) << name << " event " << event;
    if (was.Mode != GameMode::TwoPlayer) {
      if (was.Side == Side::Aqua && !was.FreeKickActive) {
        for (const auto& [side, a] : actions) EXPECT_EQ(side, Side::Aqua) << name << " event " << event;
      } else if (was.Side == Side::Lime && !was.FreeKickActive && was.KickoffGiven) {
        EXPECT_EQ(actions[0].first, Side::Lime) << name << " event " << event;
      }
      continue;
    }
    ASSERT_EQ(actions.size(), 1u) << name << " event " << event;
    // A kick leaves the stuck side to move with no step counted; a stuck side may step instead.
    const bool kicked = was.FreeKickActive && now.StepsInTurn == 0 && now.Side == was.Side;
    EXPECT_EQ(actions[0].first, kicked ? OtherSide(was.Side) : was.Side) << name << " event " << event;
    EXPECT_EQ(actions[0].second.kick, kicked) << name << " event " << event;
  }
}

TEST(Notation, KeptGamesAgreeWithTheBallInputByInput) {
  for (const std::filesystem::path& path : testing::KeptScripts()) {
    std::vector<ScriptEvent> events;
    std::string error;
    ASSERT_TRUE(ParseScript(ReadFile(path), events, error)) << error;
    CheckInputByInput(path.filename().string(), events);
  }
}

// Restless random play of every mode (the computer's first turn taken over by Space, a person
// stepping for the stuck computer, long runs of kicks) reads the same way.
TEST(Notation, RandomGamesAgreeWithTheBallInputByInput) {
  // F1 Novice, F2 2 Player, F3 Advanced, F4 Expert (whose search makes its games slower).
  for (const int modeKey : {112, 113, 114, 115}) {
    for (std::uint64_t seed = 1; seed <= (modeKey == 115 ? 2u : 6u); ++seed) {
      NewGameOptions options;
      options.assetsDir = testing::AssetsDir();
      std::unique_ptr<Game> game = NewGame(options);
      Rng rng(seed);
      std::vector<ScriptEvent> events;
      for (int i = 0; i < 2000 && !game->Ended(); ++i) {
        events.push_back(RandomEvent(*game, rng, modeKey, /*leave=*/false));
        ApplyEvent(*game, events.back());
      }
      CheckInputByInput("mode key " + std::to_string(modeKey) + " seed " + std::to_string(seed), events);
    }
  }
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
  EXPECT_FALSE(ExplainMove(before, after, false, Side::Lime, GameMode::None, actions));
  after = before;
  after.Board.Step(4);
  after.Board.Step(4);
  ASSERT_TRUE(ExplainMove(before, after, false, Side::Lime, GameMode::None, actions));
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0].action.dir, 4);
  EXPECT_TRUE(actions[0].startsTurn);
  EXPECT_FALSE(actions[1].startsTurn);
  // Two steps in one input: no person of 2 Player makes them, nor lime against the computer.
  EXPECT_FALSE(ExplainMove(before, after, false, Side::Lime, GameMode::TwoPlayer, actions));
  EXPECT_FALSE(ExplainMove(before, after, false, Side::Lime, GameMode::Novice, actions));
}

}  // namespace
}  // namespace corv
