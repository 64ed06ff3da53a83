#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "replay/new_game.h"
#include "parts.h"

namespace corv::testing {

inline std::string AssetsDir() { return std::string(CORVANTA_SOURCE_DIR) + "/assets"; }

// A file's bytes; empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The kept replays' scripts (tests/replays/*.txt), by name.
inline std::vector<std::filesystem::path> KeptScripts() {
  std::vector<std::filesystem::path> scripts;
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(CORVANTA_SOURCE_DIR) / "tests" / "replays"))
    if (entry.path().extension() == ".txt") scripts.push_back(entry.path());
  std::sort(scripts.begin(), scripts.end());
  return scripts;
}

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
