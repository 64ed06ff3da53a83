#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "replay/new_game.h"
#include "replay/script.h"
#include "replay/trace.h"

namespace corv {

// Runs a script as corvanta-replay does: a game made by NewGame, then the events one by one
// until the game ends. `onTrace`, when set, gets the trace line after start-up and after every
// event; without it no trace (and no picture hash) is computed. Null when the game could not
// start: the error went to options.onError.
std::unique_ptr<Game> RunReplay(const std::vector<ScriptEvent>& events,
                                const NewGameOptions& options,
                                const std::function<void(const std::string&)>& onTrace);

}  // namespace corv
