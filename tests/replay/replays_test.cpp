/*
 * Plays each kept script through RunReplay and compares the last trace line with the .state file
 * of the same name; the lines before it are not checked.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "parts.h"
#include "game_fixture.h"
#include "replay/replay.h"

namespace corv {
namespace {

TEST(Replays, RecordedGamesEndInTheirRecordedState) {
  namespace fs = std::filesystem;
  using testing::ReadFile;
  int played = 0;
  for (const fs::path& path : testing::KeptScripts()) {
    const fs::path expected = fs::path(path).replace_extension(".state");
    ASSERT_TRUE(fs::exists(expected)) << expected;
    std::vector<ScriptEvent> events;
    std::string error;
    ASSERT_TRUE(ParseScript(ReadFile(path), events, error)) << path << ": " << error;
    NewGameOptions options;
    options.assetsDir = testing::AssetsDir();
    std::string last;
    ASSERT_NE(RunReplay(events, options, [&last](const std::string& line) { last = line; }), nullptr);
    // The trace line arrives without a line end, so trailing LF or CRLF is cut from the file's
    // text before comparing.
    std::string want = ReadFile(expected);
    while (!want.empty() && (want.back() == '\n' || want.back() == '\r')) want.pop_back();
    EXPECT_EQ(last, want) << path.filename();
    ++played;
  }
  // Without this, an empty script list would pass.
  EXPECT_GT(played, 0);
}

}  // namespace
}  // namespace corv
