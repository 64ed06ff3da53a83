// The desktop program's command line, settings file and recording format (the window itself
// is covered by the window tests in tests/window/).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "options.h"
#include "recorder.h"
#include "replay/script.h"
#include "settings.h"

namespace corv {
namespace {

// Checks the desktop program's option parser, settings reader and writer, and event recorder
// through their public functions, with no window involved. Command lines go through one helper
// that supplies the program name, and settings text is parsed straight from memory before the
// fixture repeats the work on real files in a scratch folder. Recorder output is fed back through
// the script parser, so the two must agree on the format. Failure cases also check the error text,
// since that is what tells the user what went wrong.
bool Parse(std::vector<const char*> args, Options& out, std::string& error) {
  // Fills the argv[0] slot, so the parser sees the options from index 1. The vector is a by-value
  // copy, so the caller's list stays unchanged and args[0] in the rejection table is still the
  // first option.
  args.insert(args.begin(), "corvanta");
  return ParseOptions(static_cast<int>(args.size()), args.data(), out, error);
}

TEST(DesktopOptions, AcceptsEveryOptionInBothSpellings) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"--zoom", "3", "--record", "r.txt", "--level", "1"}, o, error)) << error;
  EXPECT_EQ(o.zoom, 3);
  EXPECT_EQ(o.level, 1);
  EXPECT_EQ(o.record, "r.txt");
  // Reuses the Options from the first parse, so zoom 3 and level 1 must be overwritten by 16 and
  // 8. The joined form also lets a value begin with a dash, as in -x.
  ASSERT_TRUE(Parse({"--zoom=16", "--record=-x", "--help", "--version", "--level=8"}, o, error)) << error;
  EXPECT_EQ(o.zoom, 16);
  EXPECT_EQ(o.level, 8);
  EXPECT_EQ(o.record, "-x");
  EXPECT_TRUE(o.help);
  EXPECT_TRUE(o.version);
}

TEST(DesktopOptions, RejectsWhatItDoesNotKnowWithAReason) {
  // Each reason is only a fragment searched for in the message, so the wording around it may
  // change without breaking the test.
  const std::pair<std::vector<const char*>, const char*> bad[] = {
      {{"--zoom"}, "--zoom needs a value"},
      {{"--zoom", "0"}, "not '0'"},
      {{"--zoom", "17"}, "not '17'"},
      {{"--zoom", "2x"}, "not '2x'"},
      {{"--zoom="}, "not ''"},
      {{"--level"}, "--level needs a value"},
      {{"--level", "0"}, "from 1 to 8, not '0'"},
      {{"--level", "9"}, "not '9'"},
      {{"--level=4.5"}, "not '4.5'"},
      {{"--record"}, "--record needs a value"},
      {{"--record="}, "--record needs a file name"},
      {{"--fullscreen"}, "unknown option --fullscreen"},
      {{"--help=yes"}, "unknown option --help=yes"},
      {{"-v"}, "unknown option -v"},
      {{"game.txt"}, "unexpected argument game.txt"},
  };
  for (const auto& [args, reason] : bad) {
    Options o;
    std::string error;
    EXPECT_FALSE(Parse(args, o, error)) << args[0];
    EXPECT_NE(error.find(reason), std::string::npos) << error;
  }
}

TEST(DesktopOptions, UsageNamesEveryOptionAndVersionIsTheBuilds) {
  for (const char* option : {"--zoom N", "--level N", "--record FILE", "--help", "--version"})
    EXPECT_NE(UsageText().find(option), std::string::npos) << option;
  // rfind with position 0 can match only at the start, which makes this a prefix test; the size
  // check below then demands some text after the prefix.
  EXPECT_EQ(VersionText().rfind("corvanta ", 0), 0u);
  EXPECT_GT(VersionText().size(), std::string("corvanta ").size());
}

TEST(DesktopSettings, PathFollowsXdgWithHomeAsFallback) {
  EXPECT_EQ(SettingsPath("/x/conf", "/home/p"), "/x/conf/corvanta/settings");
  EXPECT_EQ(SettingsPath(nullptr, "/home/p"), "/home/p/.config/corvanta/settings");
  // An empty or relative first argument counts as unset and falls back to the home folder. With
  // neither value the path is empty.
  EXPECT_EQ(SettingsPath("", "/home/p"), "/home/p/.config/corvanta/settings");
  EXPECT_EQ(SettingsPath("relative", "/home/p"), "/home/p/.config/corvanta/settings");
  EXPECT_EQ(SettingsPath(nullptr, nullptr), "");
}

TEST(DesktopSettings, ParsesZoomAndRejectsAnythingElse) {
  // Covers comments, blank lines, spaces around the equals sign, a CRLF ending and a last line
  // without a newline. Empty text is valid and leaves zoom at 0; of two zoom lines the later wins,
  // so 1 then 4 gives 4.
  const std::pair<const char*, int> good[] = {
      {"zoom=2\n", 2}, {"# c\n\n  zoom = 3  # three\r\n", 3}, {"", 0}, {"zoom=1\nzoom=4", 4}};
  for (const auto& [text, zoom] : good) {
    Settings s;
    std::string error;
    EXPECT_TRUE(ParseSettings(text, s, error)) << text << ": " << error;
    EXPECT_EQ(s.zoom, zoom) << text;
  }
  for (const char* text : {"zoom\n", "zoom=\n", "zoom=0\n", "zoom=17\n", "zoom=2.5\n",
                           "colour=red\n", "\x89PNG\r\n\x1a\n", "zoom=2\nzoom=x\n"}) {
    Settings s;
    // 5 differs from the default 0 and from the valid 2 in the last text. A parser that stored
    // each line as it went would leave 2 there, so values may be stored only once the whole text
    // has passed.
    s.zoom = 5;
    std::string error;
    EXPECT_FALSE(ParseSettings(text, s, error)) << text;
    EXPECT_EQ(s.zoom, 5) << "a broken file changes nothing";
    EXPECT_NE(error.find("line"), std::string::npos) << error;
  }
}

class DesktopSettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep parallel runs and sibling tests out of each other's folder.
    // SetUp only clears leftovers and doesn't create the folder, so tests that need it make it
    // themselves.
    dir_ = std::filesystem::temp_directory_path() /
           ("corvanta-settings-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
  }
  void TearDown() override {
    // Gives the owner access again before deleting. The error_code overloads keep teardown from
    // throwing when a test never created the folder.
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec_);
    std::filesystem::remove_all(dir_, ec_);
  }
  std::filesystem::path dir_;
  std::error_code ec_;
};

TEST_F(DesktopSettingsFile, SavesAndLoadsCreatingTheFolder) {
  const std::string path = (dir_ / "corvanta" / "settings").string();
  Settings s;
  std::string error;
  EXPECT_EQ(LoadSettings(path, s, error), SettingsLoad::Missing);
  s.zoom = 3;
  ASSERT_TRUE(SaveSettings(path, s, error)) << error;
  Settings back;
  EXPECT_EQ(LoadSettings(path, back, error), SettingsLoad::Loaded) << error;
  EXPECT_EQ(back.zoom, 3);
  // No file with the .new suffix may remain beside the settings after a successful save.
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));
}

TEST_F(DesktopSettingsFile, BrokenOrUnreadableFilesAreReportedNotLoaded) {
  std::filesystem::create_directories(dir_ / "folder");
  // The temporary stream closes at the end of the statement, so the text is in the file before it
  // is loaded.
  std::ofstream(dir_ / "garbage") << "zoom=lots\n";
  std::ofstream(dir_ / "locked") << "zoom=2\n";
  std::filesystem::permissions(dir_ / "locked", std::filesystem::perms::none);
  const bool root = ::geteuid() == 0;  // root reads a file whatever its permissions
  for (const char* name : {"folder", "garbage", "locked"}) {
    if (root && std::string(name) == "locked") continue;
    Settings s;
    std::string error;
    EXPECT_EQ(LoadSettings((dir_ / name).string(), s, error), SettingsLoad::Broken) << name;
    EXPECT_FALSE(error.empty()) << name;
    EXPECT_EQ(s.zoom, 0) << name;
  }
}

TEST_F(DesktopSettingsFile, SavingWhereNoFileCanBeMadeFailsWithAReason) {
  std::filesystem::create_directories(dir_);
  // A regular file stands where a parent folder is needed, so the save fails even for root, whom
  // permissions wouldn't stop.
  std::ofstream(dir_ / "plain") << "x";
  Settings s;
  s.zoom = 2;
  std::string error;
  EXPECT_FALSE(SaveSettings((dir_ / "plain" / "corvanta" / "settings").string(), s, error));
  EXPECT_NE(error.find("plain"), std::string::npos) << error;
}

TEST(DesktopRecorder, EveryEventReadsBackAsTheSameEvent) {
  using K = ScriptEvent::Kind;
  std::vector<ScriptEvent> events;
  // Mixes keys that have script names with codes such as 0 and 200, since every code has to
  // survive the round trip.
  for (int key : {13, 27, 32, 37, 38, 39, 40, 65, 77, 83, 90, 112, 114, 123, 16, 17, 0, 200})
    events.push_back({K::Key, key, 0, 0, 0});
  for (int b : {0, 1, 2}) {
    events.push_back({K::Down, 0, b, -3, 700});
    events.push_back({K::Up, 0, b, 640, 480});
  }
  events.push_back({K::Paint, 0, 0, 0, 0});
  events.push_back({K::Notify, 0, 0, 0, 0});
  std::string text;
  for (const ScriptEvent& e : events) text += FormatEvent(e) + "\n";
  EXPECT_NE(text.find("key F3\n"), std::string::npos) << "keys with a name get it";
  std::vector<ScriptEvent> back;
  std::string error;
  ASSERT_TRUE(ParseScript(text, back, error)) << error << "\n" << text;
  // Must stop the test on a mismatch, because the loop below indexes both vectors by the same i.
  ASSERT_EQ(back.size(), events.size());
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(back[i].kind, events[i].kind) << i;
    EXPECT_EQ(back[i].key, events[i].key) << i;
    EXPECT_EQ(back[i].button, events[i].button) << i;
    EXPECT_EQ(back[i].x, events[i].x) << i;
    EXPECT_EQ(back[i].y, events[i].y) << i;
  }
}

TEST(DesktopRecorder, EachLineIsOnDiskAsSoonAsItIsWritten) {
  const std::string path = (std::filesystem::temp_directory_path() /
                            ("corvanta-record-" + std::to_string(::getpid()) + ".txt")).string();
  Recorder r;
  std::string error;
  ASSERT_TRUE(r.Open(path, error)) << error;
  ASSERT_TRUE(r.Write({ScriptEvent::Kind::Key, 113, 0, 0, 0}, error)) << error;
  ASSERT_TRUE(r.Write({ScriptEvent::Kind::Down, 0, 0, 100, 250}, error)) << error;
  std::ifstream in(path);  // read while the recorder still holds the file open
  std::stringstream text;
  text << in.rdbuf();
  // The leading newline requires some text before the first event. Parsing then yields exactly two
  // events, so that text must not count as one.
  EXPECT_NE(text.str().find("\nkey F2\ndown left 100 250\n"), std::string::npos) << text.str();
  std::vector<ScriptEvent> back;
  EXPECT_TRUE(ParseScript(text.str(), back, error)) << error;
  EXPECT_EQ(back.size(), 2u);
  std::filesystem::remove(path);

  Recorder nowhere;
  EXPECT_FALSE(nowhere.Open("/nonexistent-dir/r.txt", error));
  EXPECT_NE(error.find("/nonexistent-dir/r.txt"), std::string::npos) << error;
}

}  // namespace
}  // namespace corv
