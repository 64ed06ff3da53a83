/*
 * Plays the kept .txt scripts through RunReplay and checks that the last trace line of each equals
 * the text of the .state file beside it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "parts.h"
#include "game_fixture.h"
#include "replay/replay.h"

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
    ASSERT_TRUE(ParseScript(ReadFile(entry.path()), events, error)) << entry.path() << ": " << error;
    NewGameOptions options;
    options.assetsDir = testing::AssetsDir();
    std::string last;
    // The callback overwrites `last` with each trace line, so the final one is left to compare.
    ASSERT_NE(RunReplay(events, options, [&last](const std::string& line) { last = line; }), nullptr);
    // Line breaks at the end of the file are cut off below, since trace lines come without one.
    std::string want = ReadFile(expected);
    while (!want.empty() && (want.back() == '\n' || want.back() == '\r')) want.pop_back();
    EXPECT_EQ(last, want) << entry.path().filename();
    ++played;
  }
  // An empty directory would pass the loop unnoticed without this.
  EXPECT_GT(played, 0);
}

}  // namespace
}  // namespace corv
