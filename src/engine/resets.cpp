/*
 * Puts the match state back to its start at two levels, match and rally. Neither function clears
 * MatchStarted, so the goals return to zero only if it is already 0 when ResetMatch runs.
 */
#include "game/game.h"

namespace corv {

void Game::ResetMatch() {
  MatchState& m = match_;
  // A running match keeps its score across rallies.
  if (m.MatchStarted == 0) {
    m.LimeGoals = 0;
    m.AquaGoals = 0;
  }
  m.MoveTally = 0;
  m.KickoffGiven = 0;
  m.BallFree = 1;
  m.NextKickoff = 2;
  m.InputArmed = 0;
  m.Side = kLime;
}

void Game::ResetRally() {
  MatchState& m = match_;
  m.TurnStartX = m.TurnStartY = 0;
  m.MarkerX = m.MarkerY = 0;
  m.FromX = m.FromY = 0;
  m.InputArmed = 0;
  m.StepsInTurn = 0;
  m.FreeKickActive = 0;
  m.TurnCount = 0;
  m.RallyOver = 0;
}

}  // namespace corv
