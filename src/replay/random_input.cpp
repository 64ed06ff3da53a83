/*
 * Turns random draws into one input event, weighted by the state of the match. A first draw below
 * 100 selects a band of the percent scale, and further draws fill in the event. The bands are
 * tested in ascending order and return at once, so each test relies on the ones before it.
 */
#include "replay/random_input.h"

#include "game/game_access.h"

namespace corv {

namespace {

ScriptEvent Key(int vk) {
  ScriptEvent e;
  e.kind = ScriptEvent::Kind::Key;
  e.key = vk;
  return e;
}

ScriptEvent Click(int x, int y, int button = 0) {
  ScriptEvent e;
  e.kind = ScriptEvent::Kind::Down;
  e.button = button;
  e.x = x;
  e.y = y;
  return e;
}

}  // namespace

ScriptEvent RandomEvent(const Game& game, Rng& rng, int mode_key, bool leave) {
  const MatchState& m = game.State();
  if (m.OnTitleScreen) return rng.Below(8) == 0 ? Key(112 + rng.Below(3)) : Key(mode_key);
  const int r = rng.Below(100);
  if (r < 35) {  // a click near a neighbour of the ball
    const int dx = 16 * (rng.Below(3) - 1), dy = 16 * (rng.Below(3) - 1);
    // One such click in four is shifted by -8 to 8, by the same amount on both axes.
    const int jitter = rng.Below(4) == 0 ? rng.Below(17) - 8 : 0;
    return Click(320 + m.FromX + dx + jitter, 224 + m.FromY + dy + jitter, rng.Below(10) == 0 ? 1 : 0);
  }
  // Without a free kick, 35 to 44 falls through to the arrow keys, which then get 30 percent
  // instead of 20.
  if (r < 45 && m.FreeKickActive) {  // a kick onto a landing mark
    const int d = 1 + rng.Below(8);
    const LandingPoints& marks = GameTestAccess::Landing(game);
    return Click(320 + marks.EndX(d), 224 + marks.EndY(d));
  }
  if (r < 65) return Key(37 + rng.Below(4));
  if (r < 75) return Key(13);
  if (r < 82) return Key(32);
  if (r < 85) {
    static constexpr int kOther[] = {83, 112, 113, 114, 115, 65, 9, 16, 0, 255};
    return Key(kOther[rng.Below(10)]);
  }
  if (r < 93) {  // anywhere, also off the lattice and off the picture
    return Click(rng.Below(700) - 30, rng.Below(540) - 30, rng.Below(3) == 0 ? 1 : 0);
  }
  if (r < 96) {
    ScriptEvent e = Click(rng.Below(641), rng.Below(481), 2);
    e.kind = rng.Below(2) ? ScriptEvent::Kind::Down : ScriptEvent::Kind::Up;
    if (!leave) e.kind = ScriptEvent::Kind::Down;
    // A press gets a fresh button, while a release keeps button 2.
    if (e.kind == ScriptEvent::Kind::Down) e.button = rng.Below(3);
    return e;
  }
  if (r < 97 && leave) return Key(27);
  if (r < 98) {
    ScriptEvent e;
    e.kind = ScriptEvent::Kind::Paint;
    return e;
  }
  return Key(37 + rng.Below(4));
}

}  // namespace corv
