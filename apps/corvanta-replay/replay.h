#pragma once
#include <string>

#include "script.h"
#include "game/game.h"

namespace corv {

// Feeds one script event to the game through the same handlers the desktop program calls.
void ApplyEvent(Game& form, const ScriptEvent& ev);

// The names traces give the resume points and the modes.
const char* ResumePointName(ResumePoint p);
const char* GameModeName(GameMode mode);

// The trace object of the game's state after event number `event` (0 after start-up).
std::string TraceLine(const Game& form, int event);

// Writes the picture as a 641 x 481 RGB PNG. False when the file cannot be written.
bool WritePng(const Canvas& canvas, const std::string& path);

}  // namespace corv
