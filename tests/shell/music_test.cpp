/*
 * Checks how the game's music switch reacts to the M key, to the end of playback and to players
 * that fail. FakePlayer logs the calls it gets and can be told to fail, while TestGame starts a
 * real Game on a given player and collects the error messages. The tests press keys or call
 * OnMusicEnded, then compare the log, the switch's two digits and the messages. The last test uses
 * SilentPlayer with real files instead, because there the content of the tune decides the outcome.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/fluid_player.h"
#include "platform/music_player.h"
#include "game/game.h"

namespace corv {
namespace {

constexpr int kKeyM = 77, kKeyF2 = 113;
const std::string kAssets = std::string(CORVANTA_SOURCE_DIR) + "/assets";

// Records what the game asks of its player, and the music state at each Open.
class FakePlayer : public MusicPlayer {
 public:
  bool Open(std::string& error) override {
    calls.push_back("open " + FileName());
    // Same two digits as TestGame::Music(), taken in the middle of the start; -1 means that no
    // game was attached.
    state_at_open = form == nullptr ? -1 : form->MusicOff * 10 + form->MusicArmed;
    if (fail_open) error = "open failed";
    return !fail_open;
  }
  bool Play(std::string& error) override {
    calls.push_back("play");
    if (fail_play) error = "play failed";
    return !fail_play;
  }
  void Close() override { calls.push_back("close"); }

  // Hands over the log and leaves it empty, so the next check sees just the calls made since this
  // one.
  std::vector<std::string> Take() { return std::exchange(calls, {}); }

  std::vector<std::string> calls;
  bool fail_open = false, fail_play = false;
  // Not owned, and set after construction, because the game needs the player first.
  const Game* form = nullptr;
  int state_at_open = -1;
};

// Only the current directory varies; DataDirs stays at the shipped assets, so the game can start
// even when `dir` holds no usable tune.
struct TestGame {
  explicit TestGame(MusicPlayer* media, std::string dir = kAssets) {
    Host host;
    host.CurrentDir = std::move(dir);
    host.DataDirs = {kAssets};
    // The callback keeps this object's address, so a TestGame must stay where it was built.
    host.ShowError = [this](const std::string& e) { errors.push_back(e); };
    host.Music = media;
    form = std::make_unique<Game>(host);
    form->picture.SetTextRenderer(nullptr);
    // EXPECT, because gtest's ASSERT returns from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(form->Start());
    form->Repaint();
  }
  // MusicOff, MusicArmed as two digits.
  int Music() const { return form->MusicOff * 10 + form->MusicArmed; }

  std::unique_ptr<Game> form;
  std::vector<std::string> errors;
};

// Music() reads 10 when off, 11 when off and armed, 0 while starting and 1 when playing. M takes
// 11 through 0 to 1, and 1 back to 10. An end of playback restarts the tune at 1, but at 10 it
// merely arms the switch, giving 11.
TEST(Music, ToggleAndNotificationFollowTheStateTable) {
  FakePlayer player;
  TestGame g(&player);
  player.form = g.form.get();
  const std::string open = "open " + kAssets + "/corvanti.mid";
  using Calls = std::vector<std::string>;

  EXPECT_EQ(g.Music(), 10) << "silent at start";
  EXPECT_TRUE(player.Take().empty()) << "no music file is touched at start";

  g.form->OnMusicEnded();  // off: arms, nothing else
  EXPECT_EQ(g.Music(), 11);
  EXPECT_TRUE(player.Take().empty());

  g.form->OnKey(kKeyM);  // off -> playing
  EXPECT_EQ(player.Take(), (Calls{open, "play"}));
  EXPECT_EQ(player.state_at_open, 0) << "starting: on and not armed while the player opens";
  EXPECT_EQ(g.Music(), 1);
  EXPECT_EQ(g.form->InputBusy, 0);
  EXPECT_EQ(g.form->KeyCode, 0);

  for (int i = 0; i < 2; ++i) {  // playing: each end of playback starts it again
    g.form->OnMusicEnded();
    EXPECT_EQ(player.Take(), (Calls{open, "play"}));
    EXPECT_EQ(g.Music(), 1);
  }

  g.form->OnKey(kKeyM);  // playing -> off
  EXPECT_EQ(player.Take(), Calls{"close"});
  EXPECT_EQ(g.Music(), 10);
  EXPECT_EQ(g.form->InputBusy, 0);

  g.form->OnMusicEnded();  // the end of the broken-off playback: no restart
  g.form->OnMusicEnded();
  EXPECT_TRUE(player.Take().empty());
  EXPECT_EQ(g.Music(), 11);

  g.form->OnKey(kKeyM);
  EXPECT_EQ(player.Take(), (Calls{open, "play"}));
  EXPECT_EQ(g.Music(), 1);
  EXPECT_TRUE(g.errors.empty());
}

// A slash is added only where the directory does not already end in one, so "/" gives
// "/corvanti.mid" and not "//corvanti.mid".
TEST(Music, FileNameFollowsPathRules) {
  for (const auto& [dir, file] : std::vector<std::pair<std::string, std::string>>{
           {"/", "/corvanti.mid"}, {"/games/corvanta/", "/games/corvanta/corvanti.mid"},
           {"/games/corvanta", "/games/corvanta/corvanti.mid"}}) {
    FakePlayer player;
    TestGame g(&player);
    // Changed after the game has started: the file name is built from StartDir when M is pressed.
    g.form->StartDir = dir;
    g.form->OnKey(kKeyM);
    EXPECT_EQ(player.FileName(), file) << dir;
  }
}

// Whatever fails, the music ends up off with one message and the keys keep working.
TEST(Music, FailedStartLeavesMusicOffAndInputFree) {
  enum class Fail { Open, Play, NoPlayer };
  for (Fail fail : {Fail::Open, Fail::Play, Fail::NoPlayer}) {
    SCOPED_TRACE(static_cast<int>(fail));
    FakePlayer player;
    player.fail_open = fail == Fail::Open;
    player.fail_play = fail == Fail::Play;
    // Without a player the game must report the failure itself instead of calling through null.
    TestGame g(fail == Fail::NoPlayer ? nullptr : &player);
    g.form->OnKey(kKeyM);
    ASSERT_EQ(g.errors.size(), 1u);
    EXPECT_NE(g.errors[0].find(fail == Fail::Open   ? "open failed"
                               : fail == Fail::Play ? "play failed"
                                                    : "no music player"),
              std::string::npos)
        << g.errors[0];
    // A failed start ends at 10, not 11, so the notification below can do no more than arm the
    // switch.
    EXPECT_EQ(g.Music(), 10);
    EXPECT_EQ(g.form->InputBusy, 0);
    g.form->OnMusicEnded();
    EXPECT_EQ(g.Music(), 11) << "a late notification does not start anything";
    g.form->OnKey(kKeyF2);
    EXPECT_EQ(g.form->OnTitleScreen, 0) << "F2 still starts a rally";
  }
}

TEST(Music, FailedRestartLeavesMusicOff) {
  FakePlayer player;
  TestGame g(&player);
  g.form->OnKey(kKeyM);
  // Set after the first start has succeeded, so that the restart is what fails; Take() then drops
  // the calls of that first start.
  player.fail_open = true;
  player.Take();
  g.form->OnMusicEnded();
  EXPECT_EQ(g.errors.size(), 1u);
  EXPECT_EQ(g.Music(), 10);
  player.Take();
  // The failed restart switched the music off, so this second end of playback must not open the
  // file again, or a broken tune would bring message after message.
  g.form->OnMusicEnded();
  EXPECT_TRUE(player.Take().empty()) << "no further attempts by itself";
  EXPECT_EQ(g.errors.size(), 1u);
}

// With the silent player the game reacts to real files as the desktop program does.
TEST(Music, MissingOrCorruptTuneWithSilentPlayer) {
  // The process id in the name keeps test processes running at the same time out of each other's
  // directory.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("corvanta-music-" + std::to_string(::getpid()));
  using namespace std::string_literals;
  struct Case {
    bool present;
    std::string content;
    const char* message;
  };
  // The s suffix makes the cut-off tune a std::string with its zero bytes; as a plain literal it
  // would end after "MThd".
  for (const Case& c : {Case{false, "", "is missing"},
                        // A header that promises two tracks, then a cut-off first track.
                        Case{true, "MThd\0\0\0\6\0\1\0\2\1\xe0MTrk\0\0\1\0\x90\x3c"s,
                             "not a playable MIDI"},
                        Case{true, "this is not music", "not a playable MIDI"},
                        Case{true, "", "not a playable MIDI"}}) {
    // Starts each case from an empty directory, so no tune is left over from the case before.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the game opens the file.
    if (c.present) std::ofstream(dir / "corvanti.mid", std::ios::binary) << c.content;
    SilentPlayer player;
    TestGame g(&player, dir.string());
    g.form->OnKey(kKeyM);
    ASSERT_EQ(g.errors.size(), 1u);
    EXPECT_NE(g.errors[0].find(c.message), std::string::npos) << g.errors[0];
    // The message must name the file in `dir`: the shipped tune in DataDirs is not taken in its
    // place.
    EXPECT_NE(g.errors[0].find((dir / "corvanti.mid").string()), std::string::npos);
    EXPECT_EQ(g.Music(), 10);
    EXPECT_EQ(g.form->InputBusy, 0);
    g.form->OnKey(kKeyF2);
    EXPECT_EQ(g.form->OnTitleScreen, 0);
    g.form->OnKey(kKeyM);  // tries again, fails again the same way
    EXPECT_EQ(g.errors.size(), 2u);
    EXPECT_EQ(g.Music(), 10);
  }
  std::filesystem::remove_all(dir);

  SilentPlayer player;  // the shipped tune opens
  TestGame g(&player);
  g.form->OnKey(kKeyM);
  // gtest evaluates the streamed text only on failure, so front() is not reached while the list is
  // empty.
  EXPECT_TRUE(g.errors.empty()) << g.errors.front();
  EXPECT_EQ(g.Music(), 1);
}

}  // namespace
}  // namespace corv
