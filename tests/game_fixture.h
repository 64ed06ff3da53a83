#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "replay/new_game.h"
#include "parts.h"

namespace corv::testing {

inline std::string AssetsDir() { return std::string(CORVANTA_SOURCE_DIR) + "/assets"; }

// A game as the replay driver starts it: created on the shipped pictures, first paint done.
// Text is off so pictures do not depend on the font.
struct TestGame {
  std::vector<std::string> errors;
  std::unique_ptr<Game> game;

  explicit TestGame(const std::string& dir = AssetsDir(), bool text = false) {
    NewGameOptions o;
    o.assetsDir = dir;
    o.text = text;
    o.onError = [this](const std::string& e) { errors.push_back(e); };
    game = NewGame(o);
    created = game != nullptr;
  }

  // Runs script lines ("key F2", "down left 320 224", ...) through the handlers.
  void Run(const std::string& script) {
    std::string error;
    ASSERT_TRUE(RunScript(*game, script, &error)) << error;
  }

  Game& operator*() { return *game; }
  Game* operator->() { return game.get(); }
  Color Px(int x, int y) const { return Pic(game).Pixel(x, y); }

  bool created = false;
};

// Screen point of a lattice offset.
inline int SX(int bx) { return 320 + bx; }
inline int SY(int by) { return 224 + by; }

}  // namespace corv::testing
