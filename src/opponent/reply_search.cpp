/*
 * Judges replies from one point by searching the grid as bit rows.
 */
#include "opponent/opponent.h"

namespace corv {

void Opponent::JudgeReplies(const AiGrid& grid, int col, int row) {
  Scratch.Board.Load(grid);
  Scratch.Reply = Scratch.Board.Reply(col, row, Inputs.LeftGoalColumn, kReplyStartDX, ReplyStepTests);
}

}  // namespace corv
