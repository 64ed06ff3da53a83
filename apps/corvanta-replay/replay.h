#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "new_game.h"
#include "script.h"

namespace corv {

// The names traces give the resume points and the modes.
const char* ResumePointName(ResumePoint p);
const char* GameModeName(GameMode mode);

// The picture's hash as traces print it under "picture": 16 hex digits.
std::string PictureHash(const Canvas& picture);

// The trace object of the game's state after event number `event` (0 after start-up).
std::string TraceLine(const Game& game, int event);

// Runs a script as corvanta-replay does: a game made by NewGame, then the events one by one
// until the game ends. `onTrace`, when set, gets the trace line after start-up and after every
// event; without it no trace (and no picture hash) is computed. Null when the game could not
// start: the error went to options.onError.
std::unique_ptr<Game> RunReplay(const std::vector<ScriptEvent>& events,
                                const NewGameOptions& options,
                                const std::function<void(const std::string&)>& onTrace);

// Writes the picture as a 641 x 481 RGB PNG. False when the file cannot be written.
bool WritePng(const Canvas& canvas, const std::string& path);

// The directory of the running program (argv0 is used where the system cannot tell).
std::string ExecutableDir(const char* argv0);

}  // namespace corv
