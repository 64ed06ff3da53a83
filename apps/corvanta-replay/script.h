#pragma once
#include <string>
#include <vector>

namespace corv {

// One event of an input script.
struct ScriptEvent {
  enum class Kind { Key, Down, Up, Paint, Notify } kind = Kind::Key;
  int key = 0;     // virtual-key number
  int button = 0;  // 0 left, 1 middle, 2 right
  int x = 0, y = 0;
};

// Parses a script. On failure returns false and `error` names the line.
bool ParseScript(const std::string& text, std::vector<ScriptEvent>& events, std::string& error);

}  // namespace corv
