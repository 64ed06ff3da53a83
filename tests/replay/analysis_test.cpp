#include "replay/analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game_fixture.h"

namespace corv {
namespace {

constexpr std::uint64_t kTestNodes = 50000;

std::vector<ScriptEvent> KeptReplay(const char* name) {
  const auto path = std::filesystem::path(CORVANTA_SOURCE_DIR) / "tests" / "replays" / name;
  std::vector<ScriptEvent> events;
  std::string error;
  EXPECT_TRUE(ParseScript(testing::ReadFile(path), events, error)) << name << ": " << error;
  return events;
}

MatchAnalysis Analyse(const std::vector<ScriptEvent>& events) {
  NewGameOptions options;
  options.assetsDir = testing::AssetsDir();
  return AnalyseMatch(events, options, kTestNodes);
}

// In this rally lime had a goal within its turn more than once and stepped elsewhere.
TEST(Analysis, MissedGoalsAreAmongTheSidesWorstTurns) {
  const MatchAnalysis a = Analyse(KeptReplay("two_player_rally_16.txt"));
  ASSERT_FALSE(a.turns.empty());
  std::vector<int> missed;
  for (std::size_t i = 0; i < a.turns.size(); ++i) {
    const AnalysedTurn& t = a.turns[i];
    if (t.side == Side::Lime && t.best.Score > ExpertSearch::kWin - 100 && !t.goal) missed.push_back(static_cast<int>(i));
  }
  ASSERT_FALSE(missed.empty());
  ASSERT_FALSE(a.limeMistakes.empty());
  // The worst of lime's turns is one of those, and it lost nearly a whole goal.
  EXPECT_NE(std::find(missed.begin(), missed.end(), a.limeMistakes[0]), missed.end());
  EXPECT_GT(a.turns[a.limeMistakes[0]].loss, ExpertSearch::kWin / 2);
  for (const int i : a.limeMistakes) EXPECT_EQ(a.turns[i].side, Side::Lime);
  for (const int i : a.aquaMistakes) EXPECT_EQ(a.turns[i].side, Side::Aqua);
}

TEST(Analysis, SameScriptGivesTheSameAnalysis) {
  for (const char* name : {"level_1_match.txt", "novice_kicks_and_music_7.txt"}) {
    const std::vector<ScriptEvent> events = KeptReplay(name);
    const std::string first = AnalysisJson(Analyse(events));
    EXPECT_EQ(AnalysisJson(Analyse(events)), first) << name;
    EXPECT_NE(first.find("\"turns\":[{"), std::string::npos) << name;
  }
}

// A turn's recorded line is what the field shows: the turns of a computer match alternate, and
// every turn played something from a point on the field.
TEST(Analysis, TurnsFollowTheMatch) {
  const MatchAnalysis a = Analyse(KeptReplay("level_1_match.txt"));
  ASSERT_GT(a.turns.size(), 10u);
  for (const AnalysedTurn& t : a.turns) {
    EXPECT_FALSE(t.played.empty());
    EXPECT_GE(t.loss, 0);
    EXPECT_TRUE(t.ballCol >= 0 && t.ballCol < kLatticeCols && t.ballRow >= 0 && t.ballRow < kLatticeRows);
    EXPECT_TRUE(t.kick ? t.best.KickDir >= 1 : t.best.StepCount >= 1);
  }
}

TEST(Analysis, ScriptsWithoutAMatchGiveNoTurnsAndMissingPicturesAreSaid) {
  std::vector<ScriptEvent> events;
  std::string error;
  ASSERT_TRUE(ParseScript("key 27\n", events, error));
  EXPECT_EQ(AnalysisJson(Analyse(events)), "{\"turns\":[],\"mistakes\":{\"lime\":[],\"aqua\":[]}}");
  EXPECT_TRUE(Analyse({}).turns.empty());
  EXPECT_TRUE(Analyse({}).started);
  NewGameOptions nowhere;
  nowhere.assetsDir = "/nonexistent";
  nowhere.onError = [](const std::string&) {};
  EXPECT_FALSE(AnalyseMatch(events, nowhere, kTestNodes).started);
}

}  // namespace
}  // namespace corv
