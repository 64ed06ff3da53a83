#pragma once
#include <array>
#include <string>
#include <vector>

#include "game/game.h"

namespace corv {

// One event of an input script.
struct ScriptEvent {
  enum class Kind { Key, Down, Up, Paint, Notify, Level } kind = Kind::Key;
  int key = 0;     // virtual-key number; for Level, the level 1..8
  int button = 0;  // 0 left, 1 middle, 2 right
  int x = 0, y = 0;
};

// Mouse buttons by number, as scripts name them and as browsers number them.
constexpr std::array<const char*, 3> kButtonNames = {"left", "middle", "right"};
// The game's button of that number; any other number is the left button.
MouseButton ButtonOf(int button);

// Parses a script. On failure returns false and `error` names the line.
bool ParseScript(const std::string& text, std::vector<ScriptEvent>& events, std::string& error);

// One event as a script line (without the newline). Keys that have a name in the script
// language get it, so a recording reads like a hand-written script.
std::string FormatEvent(const ScriptEvent& ev);

// Feeds one script event to the game through the same handlers the desktop program calls.
void ApplyEvent(Game& game, const ScriptEvent& ev);

}  // namespace corv
