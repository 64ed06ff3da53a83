#pragma once
#include <SDL.h>

namespace corv {

// The virtual-key number the game's key handler expects for an SDL key, or 0 for a key that
// has none (such a key is not passed on).
int VirtualKey(const SDL_Keysym& key);

}  // namespace corv
