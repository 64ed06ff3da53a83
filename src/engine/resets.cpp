#include "game/game.h"

namespace corv {

void Game::dd04() {
  // A running match keeps its score across rallies.
  if (MatchStarted == 0) {
    LimeGoals = 0;
    AquaGoals = 0;
    // assign() rather than = "0": g++ 12 at -O3 warns falsely (-Wrestrict) about the literal.
    LimeScoreText.assign(1, '0');
    AquaScoreText.assign(1, '0');
  }
  MoveTally = 0;
  KickoffGiven = 0;
  BallFree = 1;
  NextKickoff = 2;
  InputArmed = 0;
  Side = kLime;
  dd02();
}

void Game::dd05() {
  TurnStartX = TurnStartY = 0;
  BallX = BallY = 0;
  FromX = FromY = 0;
  InputArmed = 0;
  StepsInTurn = 0;
  FreeKickActive = 0;
  TurnCount = 0;
  RallyOver = 0;
}

}  // namespace corv
