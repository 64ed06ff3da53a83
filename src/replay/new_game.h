#pragma once
// The one way tests, benchmarks, fuzz targets, tools and the replay driver make a game.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "replay/script.h"

namespace corv {

struct NewGameOptions {
  // Where the pictures and the music are looked up first, and after it.
  std::string assetsDir;
  std::vector<std::string> dataDirs;
  // Text off keeps pictures independent of the font.
  bool text = false;
  // Every message the game shows, from its start on.
  std::function<void(const std::string&)> onError;
  MusicPlayer* music = nullptr;
};

// A game as the replay driver starts it: created, started, first paint done. Null when the start
// failed (the error went to onError).
inline std::unique_ptr<Game> NewGame(const NewGameOptions& o) {
  Host host;
  host.CurrentDir = o.assetsDir;
  host.DataDirs = o.dataDirs;
  host.ShowError = o.onError;
  host.Music = o.music;
  host.DrawText = o.text;
  auto game = std::make_unique<Game>(std::move(host));
  if (!game->Start()) return nullptr;
  game->Repaint();
  return game;
}

// Feeds script lines ("key F2", "down left 320 224", ...) to the game. False, with the reason,
// when the script does not parse; nothing has been fed then.
inline bool RunScript(Game& game, const std::string& script, std::string* error = nullptr) {
  std::vector<ScriptEvent> events;
  std::string why;
  if (!ParseScript(script, events, why)) {
    if (error != nullptr) *error = why;
    return false;
  }
  for (const ScriptEvent& ev : events) ApplyEvent(game, ev);
  return true;
}

}  // namespace corv
