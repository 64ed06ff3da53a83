#pragma once
#include <cstdint>
#include <string>

#include "script.h"
#include "game/game.h"

namespace corv {

// A small deterministic generator (xorshift64*): the same seed gives the same game everywhere.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  std::uint64_t Next() {
    s_ ^= s_ >> 12;
    s_ ^= s_ << 25;
    s_ ^= s_ >> 27;
    return s_ * 0x2545F4914F6CDD1DULL;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint64_t>(n)); }

 private:
  std::uint64_t s_;
};

// Picks the next input a restless player might give, looking at the game to make useful moves
// likely (steps to neighbours of the ball, kicks onto landing marks) among arbitrary ones.
// `mode_key` is the key that starts a rally from the title screen (112, 113 or 114).
// `leave` allows Esc and right-button releases (which end the game from the title screen).
ScriptEvent RandomEvent(const Game& form, Rng& rng, int mode_key, bool leave = true);

// The event as a script line.
std::string ScriptLine(const ScriptEvent& ev);

}  // namespace corv
