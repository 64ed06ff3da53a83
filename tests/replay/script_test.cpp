/*
 * Pins down the script text format from both sides: what ParseScript turns into events, and what
 * it refuses with which message. Good scripts are checked field by field, and level events also go
 * back through FormatEvent and a second parse. Bad scripts must return false, leave the event list
 * empty and put a telling phrase in the error.
 */
#include "replay/script.h"

#include <gtest/gtest.h>

namespace corv {
namespace {

TEST(Script, ReadsEveryEventKindAndAlias) {
  std::vector<ScriptEvent> ev;
  std::string error;
  ASSERT_TRUE(ParseScript("# comment\n\nkey 13\nkey Esc\nkey F12\nkey Q\nkey 99999999999\n"
                          "down left -5 700\nup right 3 4\ndown middle 1 2\npaint\nnotify\r\n"
                          "down left 99999999999999999999 -99999999999999999999\n",
                          ev, error))
      << error;
  // Twelve of the thirteen lines hold text, but the comment and the blank line give no event, so
  // indices here run behind line numbers. The CRLF after notify must not become part of the word.
  ASSERT_EQ(ev.size(), 11u);
  EXPECT_EQ(ev[0].key, 13);
  EXPECT_EQ(ev[1].key, 27);
  // Function keys count up from F1 at 112, so F12 is 112 + 11 = 123.
  EXPECT_EQ(ev[2].key, 123);
  EXPECT_EQ(ev[3].key, 'Q');
  EXPECT_EQ(ev[4].kind, ScriptEvent::Kind::Key);  // far outside the table: ignored by the game
  EXPECT_EQ(ev[5].kind, ScriptEvent::Kind::Down);
  EXPECT_EQ(ev[5].x, -5);
  EXPECT_EQ(ev[5].y, 700);
  EXPECT_EQ(ev[6].kind, ScriptEvent::Kind::Up);
  EXPECT_EQ(ev[6].button, 2);
  EXPECT_EQ(ev[7].button, 1);
  EXPECT_EQ(ev[8].kind, ScriptEvent::Kind::Paint);
  EXPECT_EQ(ev[9].kind, ScriptEvent::Kind::Notify);
  // Twenty digits overflow 64 bits; the exact result is left open, but the sign must survive and
  // the point must stay off the 640-wide field.
  EXPECT_GT(ev[10].x, 640);
  EXPECT_LT(ev[10].y, 0);
}

TEST(Script, ErrorsNameTheLine) {
  const std::pair<const char*, const char*> bad[] = {
      {"key Enter\nkey\n", "line 2"},          {"key F13\n", "line 1"},
      {"key f2\n", "line 1"},                  {"\n# x\nkey F01\n", "line 3"},
      {"down left 1\n", "line 1"},             {"down thumb 1 2\n", "line 1"},
      {"up left 1 y\n", "line 1"},             {"paint now\n", "line 1"},
      {"jump\n", "line 1"},                    {"key 1.5\n", "line 1"},
  };
  for (auto [script, where] : bad) {
    std::vector<ScriptEvent> ev;
    std::string error;
    EXPECT_FALSE(ParseScript(script, ev, error)) << script;
    EXPECT_NE(error.find(where), std::string::npos) << script << " -> " << error;
    EXPECT_TRUE(ev.empty());
  }
}

TEST(Script, LevelLinesParseFormatAndRoundTrip) {
  std::vector<ScriptEvent> ev;
  std::string error;
  ASSERT_TRUE(ParseScript("level 1\n  level\t8  \nlevel 5\r\n", ev, error)) << error;
  ASSERT_EQ(ev.size(), 3u);
  const int levels[] = {1, 8, 5};
  for (std::size_t i = 0; i < ev.size(); ++i) {
    EXPECT_EQ(ev[i].kind, ScriptEvent::Kind::Level);
    // A level event carries its number in the key field.
    EXPECT_EQ(ev[i].key, levels[i]);
    std::vector<ScriptEvent> again;
    ASSERT_TRUE(ParseScript(FormatEvent(ev[i]), again, error)) << error;
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].kind, ScriptEvent::Kind::Level);
    EXPECT_EQ(again[0].key, levels[i]);
  }
  EXPECT_EQ(FormatEvent(ev[1]), "level 8");
}

TEST(Script, BadLevelLinesAreRefusedSayingWhy) {
  // Text that is not one whole number gets the message about the form, while whole numbers outside
  // 1 to 8, even overflowing ones, get the one about the range. The last case shows that the word
  // is case-sensitive and that the line is still named.
  const std::pair<const char*, const char*> bad[] = {
      {"level\n", "expected 'level N'"},        {"level 3 4\n", "expected 'level N'"},
      {"level three\n", "expected 'level N'"},  {"level 2.5\n", "expected 'level N'"},
      {"level 0\n", "the levels are 1 to 8"},   {"level 9\n", "the levels are 1 to 8"},
      {"level -1\n", "the levels are 1 to 8"},  {"level 99999999999999999999\n", "the levels are 1 to 8"},
      {"key F4\nLevel 3\n", "line 2"},
  };
  for (auto [script, why] : bad) {
    std::vector<ScriptEvent> ev;
    std::string error;
    EXPECT_FALSE(ParseScript(script, ev, error)) << script;
    EXPECT_NE(error.find(why), std::string::npos) << script << " -> " << error;
    EXPECT_TRUE(ev.empty());
  }
}

}  // namespace
}  // namespace corv
