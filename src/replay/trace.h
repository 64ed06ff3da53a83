#pragma once
#include <cstdint>
#include <string>

#include "game/game.h"

namespace corv {

// The names traces give the resume points and the modes.
const char* ResumePointName(ResumePoint p);
const char* GameModeName(GameMode mode);

// The picture's hash as traces print it under "picture": 16 hex digits.
std::string PictureHash(const Canvas& picture);
// A value of Canvas::Hash printed that way.
std::string PictureHash(std::uint64_t hash);

// The trace object of the game's state after event number `event` (0 after start-up).
std::string TraceLine(const Game& game, int event);

}  // namespace corv
