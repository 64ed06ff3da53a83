#pragma once
#include <cstdint>
#include <string>

#include "replay/rng.h"
#include "replay/script.h"
#include "game/game.h"

namespace corv {

// Picks the next input a restless player might give, looking at the game to make useful moves
// likely (steps to neighbours of the ball, kicks onto landing marks) among arbitrary ones.
// `mode_key` is the key that starts a rally from the title screen (112, 113 or 114).
// `leave` allows Esc and right-button releases (which end the game from the title screen).
ScriptEvent RandomEvent(const Game& game, Rng& rng, int mode_key, bool leave = true);

}  // namespace corv
