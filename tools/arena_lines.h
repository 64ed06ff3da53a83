#pragma once
// The arena's simple player and its openings: every line of a turn, judged by what it leads to.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "opponent/lattice.h"
#include "replay/rng.h"

namespace corv::arena {

// Every line of the acting side's turn, to the point where the other side acts or the rally
// ends: its actions, how it ends, and where the ball is then.
struct Line {
  std::array<std::uint8_t, 3> steps;  // a kick is one action, a turn of steps up to three
  int count;
  ActionResult result;
  bool stuckSelf;    // the actor got stuck: the other side kicks
  bool otherStuck;   // the other side is stuck: the actor kicks
  bool blockable;    // the other side has a turn that leaves the actor stuck: it kicks then
  int endCol;
  std::uint8_t First() const { return steps[0]; }
};

// Whether the side to move in `p` has a line of its turn that ends with the ball blocked, so
// that the other side starts its next turn stuck and this side kicks.
inline bool CanLeaveStuck(const LatticePosition& p) {
  if (p.Phase != TurnPhase::Steps) return false;
  const Side mover = p.Actor();
  for (int d = 1; d <= kDirections; ++d) {
    if (!p.Board.CanStep(d)) continue;
    LatticePosition q = p;
    if (PlayAction(q, d) != ActionResult::Play || q.Actor() != mover) continue;
    if (q.Phase == TurnPhase::Kick) return true;
    if (CanLeaveStuck(q)) return true;
  }
  return false;
}

inline void Lines(const LatticePosition& p, Side actor, Line sofar, std::vector<Line>& out) {
  for (int d = 1; d <= kDirections; ++d) {
    const bool possible = p.Phase == TurnPhase::Kick ? p.Board.RayLength(d) > 0 : p.Board.CanStep(d);
    if (!possible) continue;
    LatticePosition q = p;
    const ActionResult r = PlayAction(q, d);
    Line l = sofar;
    l.steps[static_cast<std::size_t>(l.count++)] = static_cast<std::uint8_t>(d);
    const bool turnGoesOn = r == ActionResult::Play && q.Actor() == actor && q.Phase == TurnPhase::Steps &&
                            p.Phase == TurnPhase::Steps && l.count < 3;
    if (turnGoesOn) {
      Lines(q, actor, l, out);
      continue;
    }
    l.result = r;
    l.stuckSelf = r == ActionResult::Play && q.Actor() != actor && q.Phase == TurnPhase::Kick;
    l.otherStuck = r == ActionResult::Play && q.Actor() == actor && q.Phase == TurnPhase::Kick;
    // Where the turn simply passes, the other side may end its own turn with this side stuck.
    l.blockable = r == ActionResult::Play && !l.stuckSelf && !l.otherStuck && CanLeaveStuck(q);
    l.endCol = q.Board.BallCol;
    out.push_back(l);
  }
}

inline std::vector<Line> Lines(const LatticePosition& p) {
  std::vector<Line> out;
  Lines(p, p.Actor(), Line{{0, 0, 0}, 0, ActionResult::Play, false, false, false, 0}, out);
  return out;
}

// The simple player, for either side: a goal, else never a line that leaves it stuck (inside
// its turn, or at the end of the other side's next turn), a line that leaves the other side
// stuck, else the line that ends nearest its target. Being stuck when the other side's turn
// ends costs as much as being stuck inside its own: either way the other side kicks, and the
// old levels take every line that leaves lime stuck, so a player that does not look at them is
// kicked back towards its own goal after nearly every turn. `random`: an opening instead, any
// line that neither scores against the actor nor leaves it stuck, with a goal still taken.
// Ties go by `rng`; the first action must be among `allowed` (1 << dir) if any line's is.
inline bool ChooseLine(const LatticePosition& p, Rng& rng, bool random, std::uint16_t allowed, Line& chosen) {
  const Side actor = p.Actor();
  std::vector<Line> lines;
  const std::vector<Line> all = Lines(p);
  for (const Line& l : all)
    if (((allowed >> l.First()) & 1u) != 0) lines.push_back(l);
  if (lines.empty()) lines = all;
  if (lines.empty()) return false;
  std::vector<int> value(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    const bool mine = (l.result == ActionResult::AquaGoal) == (actor == Side::Aqua);
    int v = -std::abs(l.endCol - TargetCol(actor));
    if (l.result != ActionResult::Play) v = mine ? 1000 : -1000;
    else if (l.stuckSelf) v -= 500;
    else if (l.otherStuck) v += 100;
    else if (l.blockable) v -= 200;
    if (random && l.result == ActionResult::Play && !l.stuckSelf && !l.blockable) v = 0;
    value[i] = v;
  }
  const int best = *std::max_element(value.begin(), value.end());
  std::vector<std::size_t> ties;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (value[i] == best) ties.push_back(i);
  chosen = lines[ties[static_cast<std::size_t>(rng.Below(static_cast<int>(ties.size())))]];
  return true;
}

}  // namespace corv::arena
