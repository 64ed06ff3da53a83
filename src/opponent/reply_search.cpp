#include "game/game.h"

namespace corv {

// Judges the lime side's replies from (Move3Col, Move3Row) on MoveGrid3.
void Game::dfutm74() {
  Board.Load(MoveGrid3);
  JudgeReplies(Move3Col, Move3Row);
}

void Game::JudgeReplies(int col, int row) {
  const ReplyOutcome r = Board.Reply(col, row, LeftGoalColumn, ReplyMinDX, ReplyStepTests);
  ReplyMinDX = r.MinDX;
  ReplySafe = r.Safe;
  ReplyHas2 = r.Has2;
  ReplyHas3 = r.Has3;
}

}  // namespace corv
