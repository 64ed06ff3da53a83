// The running hash against the whole-picture hash, on the kept replays' pictures: looked at
// after every event, and only now and then (several rows changed in between).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "game_fixture.h"
#include "platform/running_hash.h"
#include "replay/new_game.h"

namespace corv {
namespace {

TEST(RunningHash, EqualsTheWholeHashOfEveryKeptReplayWhereverItLooks) {
  int looks = 0, most = 0;
  for (const std::filesystem::path& path : testing::KeptScripts()) {
    std::vector<ScriptEvent> events;
    std::string error;
    ASSERT_TRUE(ParseScript(testing::ReadFile(path), events, error)) << error;
    for (const std::size_t every : {1, 3, 17}) {
      NewGameOptions options;
      options.assetsDir = testing::AssetsDir();
      options.text = true;  // as the rooms draw it: the score changes the top rows
      const std::unique_ptr<Game> game = NewGame(options);
      ASSERT_NE(game, nullptr);
      RunningHash running;
      ASSERT_EQ(running.Of(game->Picture()), game->Picture().Hash());
      for (std::size_t i = 0; i < events.size() && !game->Ended(); ++i) {
        ApplyEvent(*game, events[i]);
        if ((i + 1) % every != 0) continue;
        ASSERT_EQ(running.Of(game->Picture()), game->Picture().Hash())
            << path.filename() << " after event " << i + 1 << ", looking every " << every;
        ++looks;
      }
      // A room's picture stays a byte per pixel: a server holds thousands.
      for (int y = 0; y < Canvas::kHeight; ++y) {
        EXPECT_GT(game->Picture().PaletteSize(y), 0) << path.filename() << " row " << y;
        most = std::max(most, game->Picture().PaletteSize(y));
      }
    }
  }
  EXPECT_GT(looks, 100);
  std::printf("at most %d colours in a row's palette\n", most);
}

TEST(RunningHash, SeesAChangeInTheFirstAndTheLastRow) {
  Canvas picture;
  RunningHash running;
  running.Of(picture);
  for (const int y : {0, Canvas::kHeight - 1, 0}) {
    picture.SetPixel(3, y, picture.Pixel(3, y) + 1);
    EXPECT_EQ(running.Of(picture), picture.Hash()) << "row " << y;
  }
  EXPECT_EQ(running.Of(picture), picture.Hash());  // nothing changed since
}

}  // namespace
}  // namespace corv
