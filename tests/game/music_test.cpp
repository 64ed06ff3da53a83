#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/fluid_player.h"
#include "platform/music_player.h"
#include "replay/new_game.h"
#include "parts.h"

namespace corv {
namespace {

constexpr int kKeyM = 77, kKeyF2 = 113;
const std::string kAssets = std::string(CORVANTA_SOURCE_DIR) + "/assets";

// Records what the game asks of its player, and the music state at each Open.
class FakePlayer : public MusicPlayer {
 public:
  bool Open(std::string& error) override {
    calls.push_back("open " + FileName());
    state_at_open = game == nullptr ? -1 : Match(game).MusicOff * 10 + Match(game).MusicArmed;
    if (fail_open) error = "open failed";
    return !fail_open;
  }
  bool Play(std::string& error) override {
    calls.push_back("play");
    if (fail_play) error = "play failed";
    return !fail_play;
  }
  void Close() override { calls.push_back("close"); }

  std::vector<std::string> Take() { return std::exchange(calls, {}); }

  std::vector<std::string> calls;
  bool fail_open = false, fail_play = false;
  const Game* game = nullptr;
  int state_at_open = -1;
};

struct TestGame {
  explicit TestGame(MusicPlayer* media, std::string dir = kAssets,
                    std::vector<std::string> dataDirs = {kAssets}) {
    NewGameOptions o;
    o.assetsDir = std::move(dir);
    o.dataDirs = std::move(dataDirs);
    o.onError = [this](const std::string& e) { errors.push_back(e); };
    o.music = media;
    game = NewGame(o);
    EXPECT_NE(game, nullptr);
  }
  // MusicOff, MusicArmed as two digits.
  int Music() const { return Match(game).MusicOff * 10 + Match(game).MusicArmed; }

  std::unique_ptr<Game> game;
  std::vector<std::string> errors;
};

TEST(Music, ToggleAndNotificationFollowTheStateTable) {
  FakePlayer player;
  TestGame g(&player);
  player.game = g.game.get();
  const std::string open = "open " + kAssets + "/corvanti.mid";
  using Calls = std::vector<std::string>;

  EXPECT_EQ(g.Music(), 10) << "silent at start";
  EXPECT_TRUE(player.Take().empty()) << "no music file is touched at start";

  g.game->OnMusicEnded();  // off: arms, nothing else
  EXPECT_EQ(g.Music(), 11);
  EXPECT_TRUE(player.Take().empty());

  g.game->OnKey(kKeyM);  // off -> playing
  EXPECT_EQ(player.Take(), (Calls{open, "play"}));
  EXPECT_EQ(player.state_at_open, 0) << "starting: on and not armed while the player opens";
  EXPECT_EQ(g.Music(), 1);
  EXPECT_EQ(Match(g.game).InputBusy, 0);
  EXPECT_EQ(Match(g.game).KeyCode, 0);

  for (int i = 0; i < 2; ++i) {  // playing: each end of playback starts it again
    g.game->OnMusicEnded();
    EXPECT_EQ(player.Take(), (Calls{open, "play"}));
    EXPECT_EQ(g.Music(), 1);
  }

  g.game->OnKey(kKeyM);  // playing -> off
  EXPECT_EQ(player.Take(), Calls{"close"});
  EXPECT_EQ(g.Music(), 10);
  EXPECT_EQ(Match(g.game).InputBusy, 0);

  g.game->OnMusicEnded();  // the end of the broken-off playback: no restart
  g.game->OnMusicEnded();
  EXPECT_TRUE(player.Take().empty());
  EXPECT_EQ(g.Music(), 11);

  g.game->OnKey(kKeyM);
  EXPECT_EQ(player.Take(), (Calls{open, "play"}));
  EXPECT_EQ(g.Music(), 1);
  EXPECT_TRUE(g.errors.empty());
}

// A directory with the pictures and no tune.
std::string PicturesOnlyDir() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("corvanta-pictures-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const char* name : {"corv1.bmp", "corv2.bmp", "corv3.bmp", "corv4.bmp"})
    std::filesystem::copy_file(std::filesystem::path(kAssets) / name, dir / name,
                               std::filesystem::copy_options::overwrite_existing);
  return dir.string();
}

// Without a tune anywhere, the file asked for is the start directory's, whatever its game.
TEST(Music, FileNameFollowsPathRules) {
  const std::string pictures = PicturesOnlyDir();
  for (const auto& [dir, file] : std::vector<std::pair<std::string, std::string>>{
           {"/", "/corvanti.mid"}, {"/games/corvanta/", "/games/corvanta/corvanti.mid"},
           {"/games/corvanta", "/games/corvanta/corvanti.mid"}}) {
    FakePlayer player;
    TestGame g(&player, dir, {pictures});
    g.game->OnKey(kKeyM);
    EXPECT_EQ(player.FileName(), file) << dir;
  }
  std::filesystem::remove_all(pictures);
}

// An installed game started from any directory finds its tune where its pictures are; a copy in
// the start directory comes first.
TEST(Music, TuneIsLookedUpLikeThePictures) {
  const std::string pictures = PicturesOnlyDir();
  FakePlayer player;
  TestGame installed(&player, pictures, {kAssets});
  installed.game->OnKey(kKeyM);
  EXPECT_EQ(player.FileName(), kAssets + "/corvanti.mid");
  EXPECT_EQ(installed.Music(), 1);
  TestGame local(&player, kAssets, {pictures});
  local.game->OnKey(kKeyM);
  EXPECT_EQ(player.FileName(), kAssets + "/corvanti.mid");
  std::filesystem::remove_all(pictures);
}

// Whatever fails, the music ends up off with one message and the keys keep working.
TEST(Music, FailedStartLeavesMusicOffAndInputFree) {
  enum class Fail { Open, Play, NoPlayer };
  for (Fail fail : {Fail::Open, Fail::Play, Fail::NoPlayer}) {
    SCOPED_TRACE(static_cast<int>(fail));
    FakePlayer player;
    player.fail_open = fail == Fail::Open;
    player.fail_play = fail == Fail::Play;
    TestGame g(fail == Fail::NoPlayer ? nullptr : &player);
    g.game->OnKey(kKeyM);
    ASSERT_EQ(g.errors.size(), 1u);
    EXPECT_NE(g.errors[0].find(fail == Fail::Open   ? "open failed"
                               : fail == Fail::Play ? "play failed"
                                                    : "no music player"),
              std::string::npos)
        << g.errors[0];
    EXPECT_EQ(g.Music(), 10);
    EXPECT_EQ(Match(g.game).InputBusy, 0);
    g.game->OnMusicEnded();
    EXPECT_EQ(g.Music(), 11) << "a late notification does not start anything";
    g.game->OnKey(kKeyF2);
    EXPECT_EQ(Match(g.game).OnTitleScreen, 0) << "F2 still starts a rally";
  }
}

TEST(Music, FailedRestartLeavesMusicOff) {
  FakePlayer player;
  TestGame g(&player);
  g.game->OnKey(kKeyM);
  player.fail_open = true;
  player.Take();
  g.game->OnMusicEnded();
  EXPECT_EQ(g.errors.size(), 1u);
  EXPECT_EQ(g.Music(), 10);
  player.Take();
  g.game->OnMusicEnded();
  EXPECT_TRUE(player.Take().empty()) << "no further attempts by itself";
  EXPECT_EQ(g.errors.size(), 1u);
}

// With the silent player the game reacts to real files as the desktop program does.
TEST(Music, MissingOrCorruptTuneWithSilentPlayer) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("corvanta-music-" + std::to_string(::getpid()));
  using namespace std::string_literals;
  struct Case {
    bool present;
    std::string content;
    const char* message;
  };
  const std::string pictures = PicturesOnlyDir();
  for (const Case& c : {Case{false, "", "is missing"},
                        // A header that promises two tracks, then a cut-off first track.
                        Case{true, "MThd\0\0\0\6\0\1\0\2\1\xe0MTrk\0\0\1\0\x90\x3c"s,
                             "not a playable MIDI"},
                        Case{true, "this is not music", "not a playable MIDI"},
                        Case{true, "", "not a playable MIDI"}}) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    if (c.present) std::ofstream(dir / "corvanti.mid", std::ios::binary) << c.content;
    SilentPlayer player;
    // The pictures come from elsewhere, which has no tune: a broken or missing tune in the start
    // directory is what the game tries to open.
    TestGame g(&player, dir.string(), {pictures});
    g.game->OnKey(kKeyM);
    ASSERT_EQ(g.errors.size(), 1u);
    EXPECT_NE(g.errors[0].find(c.message), std::string::npos) << g.errors[0];
    EXPECT_NE(g.errors[0].find((dir / "corvanti.mid").string()), std::string::npos);
    EXPECT_EQ(g.Music(), 10);
    EXPECT_EQ(Match(g.game).InputBusy, 0);
    g.game->OnKey(kKeyF2);
    EXPECT_EQ(Match(g.game).OnTitleScreen, 0);
    g.game->OnKey(kKeyM);  // tries again, fails again the same way
    EXPECT_EQ(g.errors.size(), 2u);
    EXPECT_EQ(g.Music(), 10);
  }
  std::filesystem::remove_all(dir);
  std::filesystem::remove_all(pictures);

  SilentPlayer player;  // the shipped tune opens
  TestGame g(&player);
  g.game->OnKey(kKeyM);
  EXPECT_TRUE(g.errors.empty()) << g.errors.front();
  EXPECT_EQ(g.Music(), 1);
}

}  // namespace
}  // namespace corv
