#pragma once
#include <cstdlib>

#include <string>

#include "parts.h"
#include "opponent/fixture.h"
#include "replay/replay.h"
#include "replay/script.h"

namespace corv::test {

// One random input for a seeded game in a computer mode: mostly clicks on the ball's
// neighbours (so that lime steps get made), cursor keys, Enter and Space, now and then a click
// anywhere, "S", or (unless `noEsc`) Esc, after which a mode key starts a new match.
// `advanced` picks the mode chosen on the title screen.
inline ScriptEvent RandomEvent(const Game& f, Rng& rng, bool advanced, bool noEsc = false) {
  ScriptEvent ev;
  ev.kind = ScriptEvent::Kind::Key;
  if (Match(f).OnTitleScreen == 1) {
    ev.key = advanced ? kVkF3 : kVkF1;
    return ev;
  }
  const int roll = rng.Below(1000);
  if (roll < 450) {
    ev.kind = ScriptEvent::Kind::Down;
    ev.x = 320 + Match(f).FromX + 16 * (rng.Below(3) - 1) + rng.Below(15) - 7;
    ev.y = 224 + Match(f).FromY + 16 * (rng.Below(3) - 1) + rng.Below(15) - 7;
  } else if (roll < 650) {
    static constexpr int kArrows[4] = {kVkLeft, kVkUp, kVkRight, kVkDown};
    ev.key = kArrows[rng.Below(4)];
  } else if (roll < 780) {
    ev.key = kVkEnter;
  } else if (roll < 960) {
    ev.key = kVkSpace;
  } else if (roll < 990) {
    // Anywhere a window can report a press, up to the game's own limits and a bit beyond.
    ev.kind = ScriptEvent::Kind::Down;
    ev.x = rng.Below(660);
    ev.y = rng.Below(500);
  } else if (roll < 998 || noEsc) {
    ev.key = 'S';
  } else {
    ev.key = kVkEsc;
  }
  return ev;
}

inline void RandomInput(Game& f, Rng& rng, bool advanced) {
  if (f.Ended()) return;
  ApplyEvent(f, RandomEvent(f, rng, advanced));
}

// The event as a line of an input script.
inline std::string ScriptLine(const ScriptEvent& ev) {
  if (ev.kind == ScriptEvent::Kind::Down)
    return "down left " + std::to_string(ev.x) + " " + std::to_string(ev.y);
  return "key " + std::to_string(ev.key);
}

// Whether Space would hand the move to the computer now.
inline bool ComputerWouldMove(const Game& f) {
  if (Match(f).OnTitleScreen == 1 || Match(f).RallyOver == 1 || !Match(f).ComputerMode()) return false;
  return (Match(f).Side == Side::Aqua && Match(f).BallFree == 1) || (Match(f).MoveTally == 0 && Match(f).StepsInTurn == 0);
}

inline std::uint64_t EnvCount(const char* name, std::uint64_t fallback) {
  const char* v = std::getenv(name);
  if (v == nullptr || *v == '\0') return fallback;
  return std::strtoull(v, nullptr, 10);
}

}  // namespace corv::test
