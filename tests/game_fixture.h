#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "replay.h"
#include "script.h"
#include "game/game.h"

namespace corv::testing {

inline std::string AssetsDir() { return std::string(CORVANTA_SOURCE_DIR) + "/assets"; }

// A game as the replay driver starts it: created on the shipped pictures, first paint done.
// Text is off so pictures do not depend on the font.
struct TestGame {
  std::vector<std::string> errors;
  std::unique_ptr<Game> form;

  explicit TestGame(const std::string& dir = AssetsDir(), bool text = false) {
    Host host;
    host.CurrentDir = dir;
    host.ShowError = [this](const std::string& e) { errors.push_back(e); };
    form = std::make_unique<Game>(host);
    if (!text) form->picture.SetTextRenderer(nullptr);
    created = form->Start();
    if (created) form->Repaint();
  }

  // Runs script lines ("key F2", "down left 320 224", ...) through the handlers.
  void Run(const std::string& script) {
    std::vector<ScriptEvent> events;
    std::string error;
    ASSERT_TRUE(ParseScript(script, events, error)) << error;
    for (const ScriptEvent& ev : events) ApplyEvent(*form, ev);
  }

  Game& operator*() { return *form; }
  Game* operator->() { return form.get(); }
  Color Px(int x, int y) const { return form->picture.Pixel(x, y); }

  bool created = false;
};

// Screen point of a lattice offset.
inline int SX(int bx) { return 320 + bx; }
inline int SY(int by) { return 224 + by; }

}  // namespace corv::testing
