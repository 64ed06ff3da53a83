/*
 * Applies the kept .txt scripts event by event to a fresh game and checks that the trace line of
 * the end state equals the .state file beside the script.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "parts.h"
#include "game_fixture.h"

namespace corv {
namespace {

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Replays, RecordedGamesEndInTheirRecordedState) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::path(CORVANTA_SOURCE_DIR) / "tests" / "replays";
  int played = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".txt") continue;
    const fs::path expected = fs::path(entry.path()).replace_extension(".state");
    ASSERT_TRUE(fs::exists(expected)) << expected;
    std::vector<ScriptEvent> events;
    std::string error;
    // ASSERT leaves the whole test, so a script that does not parse also keeps the later ones from
    // being played.
    ASSERT_TRUE(ParseScript(ReadFile(entry.path()), events, error)) << entry.path() << ": " << error;
    testing::TestGame g;
    int n = 0;
    for (const ScriptEvent& ev : events) {
      // Events left over once the game has ended are neither applied nor counted, so n is the
      // number really played.
      if (g->Ended()) break;
      ApplyEvent(*g, ev);
      ++n;
    }
    std::string want = ReadFile(expected);
    while (!want.empty() && (want.back() == '\n' || want.back() == '\r')) want.pop_back();
    EXPECT_EQ(TraceLine(*g, n), want) << entry.path().filename();
    ++played;
  }
  EXPECT_GT(played, 0);
}

}  // namespace
}  // namespace corv
