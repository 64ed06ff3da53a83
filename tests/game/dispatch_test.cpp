#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "game_fixture.h"
#include "game/score.h"

namespace corv {
namespace {

using testing::TestGame;

TEST(Startup, ShowsTheTitleScreenReadyForAMode) {
  TestGame g;
  ASSERT_TRUE(g.created);
  Game& f = *g;
  EXPECT_EQ(Match(f).OnTitleScreen, 1);
  EXPECT_EQ(Match(f).Mode, GameMode::TwoPlayer);
  EXPECT_EQ(Match(f).MenuChoice, 0);
  EXPECT_EQ(Match(f).InputBusy, 0);
  EXPECT_EQ(Match(f).MusicOff, 1);
  EXPECT_EQ(Match(f).InputArmed, 1);
  EXPECT_EQ(Match(f).Resume, ResumePoint::Input);
  EXPECT_EQ(ScoreText(Match(f)), "0:0");
  EXPECT_EQ(g.Px(65, 250), clWhite);  // the frames lie on the click-zone bounds
  EXPECT_EQ(g.Px(215, 295), clWhite);
  EXPECT_EQ(g.Px(100, 100), clBlack);
}

TEST(Startup, EscOrRightReleaseOnTheTitleEndsTheGame) {
  for (const char* script : {"key Esc", "up right 5 5"}) {
    TestGame g;
    g.Run(script);
    EXPECT_TRUE(g->Ended()) << script;
  }
  TestGame g;
  g.Run("down right 5 5");
  EXPECT_FALSE(g->Ended());
}

TEST(Startup, PictureErrorsNameTheFile) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / "corvanta-picture-errors";
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* n : {"corv2.bmp", "corv3.bmp", "corv4.bmp"})
    fs::copy_file(fs::path(testing::AssetsDir()) / n, dir / n);
  {
    TestGame g(dir.string());
    EXPECT_FALSE(g.created);
    ASSERT_EQ(g.errors.size(), 1u);
    EXPECT_NE(g.errors[0].find("corv1.bmp"), std::string::npos) << g.errors[0];
  }
  std::ofstream(dir / "corv1.bmp") << "BM this is not a picture";
  {
    TestGame g(dir.string());
    EXPECT_FALSE(g.created);
    ASSERT_EQ(g.errors.size(), 1u);
    EXPECT_NE(g.errors[0].find("corv1.bmp"), std::string::npos) << g.errors[0];
  }
  fs::remove_all(dir);
}

struct ModeStart {
  const char* script;
  GameMode mode;
  int choice;
};

TEST(Dispatch, ModeKeysAndMenuClicksStartARally) {
  const ModeStart cases[] = {
      {"key F1", GameMode::Novice, 1},           {"key F2", GameMode::TwoPlayer, 2},
      {"key F3", GameMode::Advanced, 3},         {"down left 66 250", GameMode::Novice, 1},
      {"down left 214 196", GameMode::Novice, 1}, {"down middle 300 294", GameMode::TwoPlayer, 2},
      {"down left 564 250", GameMode::Advanced, 3},
  };
  for (const ModeStart& c : cases) {
    TestGame g;
    g.Run(c.script);
    Game& f = *g;
    EXPECT_EQ(Match(f).OnTitleScreen, 0) << c.script;
    EXPECT_EQ(Match(f).Mode, c.mode) << c.script;
    EXPECT_EQ(Match(f).MenuChoice, c.choice) << c.script;
    EXPECT_EQ(Match(f).Side, Side::Lime) << c.script;
    EXPECT_EQ(Match(f).KeyCode, 0) << c.script;
    EXPECT_EQ(g.Px(320, 224), clLime) << c.script;  // kickoff spot under the marker
    EXPECT_EQ(g.Px(318, 224), clRed) << c.script;
  }
}

TEST(Dispatch, TitleScreenIgnoresEverythingElse) {
  const char* scripts[] = {"key Enter", "key Space", "key S",  "key Up",   "key 9",
                           "key 16",    "key F4",    "key A",  "key 0",    "down left 65 250",
                           "down left 215 250", "down left 225 250", "down left 565 250",
                           "down left 100 195", "down left 100 295", "down left 220 250",
                           "down left 700 250"};
  for (const char* s : scripts) {
    TestGame g;
    const auto before = Pic(g).Hash();
    g.Run(s);
    EXPECT_EQ(Match(g).OnTitleScreen, 1) << s;
    EXPECT_EQ(Match(g).InputBusy, 0) << s;
    EXPECT_EQ(Pic(g).Hash(), before) << s;
    EXPECT_FALSE(g->Ended()) << s;
  }
}

TEST(Dispatch, UnknownKeysDoNothingInPlay) {
  TestGame g;
  g.Run("key F2\nkey Right");
  const auto before = Pic(g).Hash();
  const auto key_code = Match(g).KeyCode;
  g.Run("key 9\nkey 16\nkey F4\nkey A\nkey 255\nkey -3\nkey 100000");
  EXPECT_EQ(Pic(g).Hash(), before);
  EXPECT_EQ(Match(g).KeyCode, key_code);
  EXPECT_EQ(Match(g).InputBusy, 0);
}

TEST(Dispatch, EscAndRightReleaseGoToTheTitleThenEnd) {
  for (const char* leave : {"key Esc", "up right 1 1"}) {
    TestGame g;
    g.Run("key F3\nkey Space\nkey Down");
    g.Run(leave);
    EXPECT_EQ(Match(g).OnTitleScreen, 1);
    EXPECT_EQ(Match(g).MenuChoice, 3);
    EXPECT_FALSE(g->Ended());
    // The chosen mode's mark is highlighted.
    EXPECT_EQ(g.Px(513 + 6, 218 + 6), FlagsOf(g).Chosen.At(6, 6));
    EXPECT_EQ(g.Px(166 + 6, 218 + 6), FlagsOf(g).Plain.At(6, 6));
    g.Run(leave);
    EXPECT_TRUE(g->Ended());
  }
}

TEST(Dispatch, MiddleButtonActsLikeLeftInPlay) {
  TestGame a, b;
  a.Run("key F2\ndown left 336 224");
  b.Run("key F2\ndown middle 336 224");
  EXPECT_EQ(Pic(a).Hash(), Pic(b).Hash());
  EXPECT_EQ(Match(a).StepsInTurn, 1);
  EXPECT_EQ(Match(b).StepsInTurn, 1);
}

TEST(Dispatch, PressesBeyondTheGuardAreIgnored) {
  TestGame g;
  g.Run("key F2");
  const auto before = Pic(g).Hash();
  g.Run("down left 643 10\ndown left 10 483");
  EXPECT_EQ(Pic(g).Hash(), before);
  EXPECT_EQ(Match(g).InputBusy, 0);
}

TEST(Dispatch, BusyGuardDropsInput) {
  TestGame g;
  g.Run("key F2");
  Match(g).InputBusy = 1;
  const auto before = Pic(g).Hash();
  g.Run("key Right\ndown left 336 224");
  EXPECT_EQ(Pic(g).Hash(), before);
  EXPECT_EQ(Match(g).MarkerX, 0);
}

// A message box runs its own event loop, so a handler that shows a message can be entered
// again; the busy flag drops such inputs and is released once the handler is done.
TEST(Dispatch, InputDuringAMessageIsDroppedAndTheGameIsFreeAfterwards) {
  std::unique_ptr<Game> game;
  bool busyDuringMessage = false;
  NewGameOptions o;
  o.assetsDir = testing::AssetsDir();
  o.onError = [&](const std::string&) {
    busyDuringMessage = Match(game).InputBusy;
    game->OnKey(39);  // Right, from the message box's loop
    game->OnMouseDown(MouseButton::Left, 336, 224);
  };
  game = NewGame(o);  // no music player: M fails with a message
  ASSERT_NE(game, nullptr);
  ASSERT_TRUE(RunScript(*game, "key F2"));
  const auto before = Pic(game).Hash();
  ASSERT_TRUE(RunScript(*game, "key M"));
  EXPECT_TRUE(busyDuringMessage);
  EXPECT_EQ(Pic(game).Hash(), before);
  EXPECT_EQ(Match(game).MarkerX, 0);
  EXPECT_FALSE(Match(game).InputBusy);
  ASSERT_TRUE(RunScript(*game, "key Right"));
  EXPECT_EQ(Match(game).MarkerX, 16);
}

// Every way through the key and button handlers leaves the game free for the next input; only
// quitting leaves it busy, since a game that has ended takes no more input.
TEST(Dispatch, EveryHandlerPathFreesTheGameExceptQuitting) {
  const char* paths[] = {
      "key 9",                                // unknown key
      "key S",                                // a game key on the title screen
      "down left 10 10",                      // a press outside the mode frames
      "key F1",                               // a mode key
      "down left 100 250",                    // a press in a mode frame
      "key F2\nkey Right",                    // a key for the turn engine
      "key F2\ndown left 336 224",            // a press for the turn engine
      "key F2\nkey M\nkey M",                 // music on (failing) and off
      "key F2\nkey Esc",                      // back to the title screen
      "key F1\nkey Space\nkey Space",         // the computer's turns
  };
  for (const char* script : paths) {
    TestGame g;
    g.Run(script);
    EXPECT_FALSE(Match(g).InputBusy) << script;
    EXPECT_FALSE(g->Ended()) << script;
  }
  TestGame g;
  g.Run("key Esc");
  EXPECT_TRUE(g->Ended());
  EXPECT_TRUE(Match(g).InputBusy);
}

TEST(TitleScreen, ScoreTextPutsAquaFirstAndTheNextMatchStartsAtZero) {
  TestGame g;
  g.Run("key F2");
  Game& f = *g;
  Match(f).LimeGoals = 2;
  Match(f).AquaGoals = 1;
  g.Run("key Esc");
  EXPECT_EQ(ScoreText(Match(f)), "1:2");
  EXPECT_EQ(Match(f).MatchStarted, 0);
  Match(f).LimeGoals = 12;
  g.Run("key F2");
  EXPECT_EQ(ScoreText(Match(f)), "0:0");  // a new match
  Match(f).LimeGoals = 123;
  EXPECT_EQ(ScoreText(Match(f)), "0:123");
}

TEST(TitleScreen, DrawsTextWhenTheFontIsOn) {
  TestGame g(testing::AssetsDir(), /*text=*/true);
  int yellow = 0, aqua = 0;
  for (int y = 200; y < 350; ++y)
    for (int x = 0; x < 641; ++x) {
      yellow += g.Px(x, y) == clYellow;
      aqua += g.Px(x, y) == clAqua;
    }
  EXPECT_GT(yellow, 200);
  EXPECT_GT(aqua, 200);
}

}  // namespace
}  // namespace corv
