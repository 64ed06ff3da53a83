/*
 * Sets starting values in two layers: match-wide state, then the per-rally state that StartRally
 * resets every time.
 */
#include "game/game.h"

namespace corv {

void Game::ResetMatch() {
  MatchState& m = match_;
  // A running match keeps its score across rallies.
  if (!m.MatchStarted) {
    m.LimeGoals = 0;
    m.AquaGoals = 0;
  }
  m.MoveTally = 0;
  m.KickoffGiven = false;
  m.BallFree = true;
  m.NextKickoff = NextKickoff::Lime;
  m.InputArmed = false;
  m.Side = Side::Lime;
}

// Side and BallFree stay untouched, so values set at a goal carry over.
void Game::ResetRally() {
  MatchState& m = match_;
  m.TurnStartX = m.TurnStartY = 0;
  m.MarkerX = m.MarkerY = 0;
  m.FromX = m.FromY = 0;
  m.InputArmed = false;
  m.StepsInTurn = 0;
  m.FreeKickActive = false;
  m.TurnCount = 0;
  // StartRally must test this flag before calling here.
  m.RallyOver = false;
}

}  // namespace corv
