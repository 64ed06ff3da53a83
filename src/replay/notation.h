#pragma once
// The turn list: what each turn of a match did, in a short notation (docs/notation.md), worked out
// from the field before and after every input. It only reads the game.
#include <cstdint>
#include <string>
#include <vector>

#include "game/game.h"
#include "opponent/lattice.h"
#include "replay/new_game.h"
#include "replay/script.h"

namespace corv {

// One thing the ball did: a step to a neighbour, or a free kick along a ray.
struct BallAction {
  bool kick = false;
  std::uint8_t dir = 0;     // 1..8 clockwise from up-left, as the landing points number them
  std::uint8_t length = 1;  // lattice steps (a step: 1)
  int event = 0;            // the script event (1-based) that made it
};

struct Turn {
  Side side = Side::Lime;
  std::vector<BallAction> actions;
  // The goal this turn scored, if any: the side it counts for.
  bool goal = false;
  Side scorer = Side::Lime;
  // An input moved the ball in a way the lattice cannot explain (shown as "?").
  bool unexplained = false;
  // The script event (1-based) after which the turn stands as it is.
  int event = 0;
};

// The actions that lead from `before` to `after` (the lattice before and after one input of a
// match in `mode`), with the side of each; `scorer` set when the input scored a goal. False when
// no sequence of steps and kicks explains the change. In 2 Player an input is one action; against
// the computer the person's action (lime's) can only be the first of an input. GameMode::None
// puts no bound on who acts.
struct ExplainedAction {
  BallAction action;
  Side side = Side::Lime;
  bool startsTurn = false;
  LatticePosition from;  // where it was played from (its phase: a step's or a kick's)
};
bool ExplainMove(const LatticePosition& before, const LatticePosition& after, bool goal, Side scorer,
                 GameMode mode, std::vector<ExplainedAction>& out);

// Watches a game input by input: call Before() ahead of each event and After() once it has been
// applied. A match started from the title screen starts a new list.
class TurnLog {
 public:
  void Before(const Game& game);
  void After(const Game& game, int event);
  void Clear() { turns_.clear(); }
  const std::vector<Turn>& Turns() const { return turns_; }

 private:
  LatticePosition before_{};
  MatchState state_{};
  std::vector<Turn> turns_;
};

// "←↖←", "kick ↗5", "→→ goal", "↓ own goal": the notation of one turn.
std::string TurnText(const Turn& turn);
// One line per turn: "N. side: notation" (the list a player reads).
std::string TurnListText(const std::vector<Turn>& turns);
const char* SideName(Side side);

// The turn list of a script, played as the replay driver plays it (empty when the game could not
// start).
std::vector<Turn> ReplayTurns(const std::vector<ScriptEvent>& events, const NewGameOptions& options);

}  // namespace corv
