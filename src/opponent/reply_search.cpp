#include "opponent/opponent.h"

namespace corv {

void Opponent::JudgeReplies(const AiGrid& grid, int col, int row) {
  Board.Load(grid);
  Reply = Board.Reply(col, row, LeftGoalColumn, kReplyStartDX, ReplyStepTests);
}

}  // namespace corv
