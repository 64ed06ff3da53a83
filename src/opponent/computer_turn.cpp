#include <cstdlib>

#include "game/game.h"

namespace corv {

// The computer's turn: snapshot, search of every line of up to three steps, choice, play.
void Game::dfutm54() {
  ++TurnCount;
  MoveTally += 1.0;
  // The turn starts where the ball is, which after an early stop or a free kick is no longer
  // where the last full turn ended.
  BallX = FromX;
  BallY = FromY;
  AnyFirstStep = 0;
  BookCount = 0;
  ThirdStepSeen = 0;
  TakeSnapshot();
  ComputerOutcome = 0;
  BestScore = -120;
  BestRowSum = 0;
  BestDir1 = BestDir2 = BestDir3 = 0;
  OpeningDir1 = OpeningDir2 = OpeningDir3 = OpeningMade = 0;
  FallbackSeen = 0;
  LastFirstDir1 = LastSecondDir1 = 0;

  SearchLines();

  if (OpeningMade == 1) {
    BestDir1 = OpeningDir1;
    BestDir2 = OpeningDir2;
    BestDir3 = OpeningDir3;
  }
  if (BestDir1 == 0 && ThirdStepSeen == 1 && FallbackSeen == 1) {
    BestDir1 = FallbackDir1;
    BestDir2 = FallbackDir2;
    BestDir3 = FallbackDir3;
  }
  if (AnyFirstStep == 0) return;
  PlayLine();
}

void Game::ChooseLineUnderTrial() {
  BestDir1 = Dir1;
  BestDir2 = Dir2;
  BestDir3 = Dir3;
}

bool Game::ReachesLeftGoal(int col) const {
  return LeftGoalColumn != 40 && col == LeftGoalColumn;
}

// Tries the lines in search order on the bit board, taking each step and taking it back
// afterwards; every register is written as the plain search with grid copies writes it.
void Game::SearchLines() {
  Board.Load(BaseGrid);
  for (int d1 = 1; d1 <= 8; ++d1) {
    Dir1 = static_cast<std::uint8_t>(d1);
    ComputerTurnComplete = 1;
    const bool step1 = Board.Can(8, 8, d1);
    if (step1) {
      Move1Col = static_cast<std::int8_t>(8 + kStepCol[d1]);
      Move1Row = static_cast<std::int8_t>(8 + kStepRow[d1]);
      Move1DX = kStepDX[d1];
      Move1DY = kStepDY[d1];
      AnyFirstStep = 1;
      LastFirstDir1 = Dir1;
    } else {
      Move1Col = 8;
      Move1Row = 8;
    }
    if (ReachesLeftGoal(Move1Col)) {
      ScorePenalty = 373;
      ScoreLine();
      continue;
    }
    ScorePenalty = 0;
    if (!step1) continue;
    Board.Take(8, 8, d1);
    for (int d2 = 1; d2 <= 8; ++d2) {
      Dir2 = static_cast<std::uint8_t>(d2);
      const bool step2 = Board.Can(Move1Col, Move1Row, d2);
      if (step2) {
        Move2Col = static_cast<std::int8_t>(Move1Col + kStepCol[d2]);
        Move2Row = static_cast<std::int8_t>(Move1Row + kStepRow[d2]);
        Move2DX = kStepDX[d2];
        Move2DY = kStepDY[d2];
        LastSecondDir1 = Dir1;
      } else {
        Move2Col = Move1Col;
        Move2Row = Move1Row;
      }
      ScorePenalty = ReachesLeftGoal(Move2Col) ? 272 : 0;
      if (!step2) continue;
      Board.Take(Move1Col, Move1Row, d2);
      for (int d3 = 1; d3 <= 8; ++d3) {
        Dir3 = static_cast<std::uint8_t>(d3);
        const bool step3 = Board.Can(Move2Col, Move2Row, d3);
        if (step3) {
          Move3Col = static_cast<std::int8_t>(Move2Col + kStepCol[d3]);
          Move3Row = static_cast<std::int8_t>(Move2Row + kStepRow[d3]);
          Move3DX = kStepDX[d3];
          Move3DY = kStepDY[d3];
          ThirdStepSeen = 1;
        } else {
          Move3Col = Move2Col;
          Move3Row = Move2Row;
        }
        if (ScorePenalty != 272) ScorePenalty = ReachesLeftGoal(Move3Col) ? 171 : 0;
        if (!step3 && ScorePenalty < 150) continue;
        if (step3) Board.Take(Move2Col, Move2Row, d3);
        const bool chosen = JudgeLine(step3);
        if (step3) Board.Undo(Move2Col, Move2Row, d3);
        if (chosen) return;  // the board is reloaded before it is used again
      }
      Board.Undo(Move1Col, Move1Row, d2);
    }
    Board.Undo(8, 8, d1);
  }
}

// The end of one line (steps T5 to T11 of the search): true when it ends the search.
bool Game::JudgeLine(bool step3) {
  if (!Board.FreeNeighbour(Move3Col, Move3Row)) {
    ComputerTurnComplete = 0;
    ChooseLineUnderTrial();
    return true;
  }
  ReplyMinDX = 120;
  JudgeReplies(Move3Col, Move3Row);
  if (ReplyHas3 == 0 || ReplyHas2 == 0) {
    ChooseLineUnderTrial();
    return true;
  }
  if (ReplySafe == 0 && MoveTally != 1.0 && ScorePenalty < 150) ScorePenalty = 70;
  if (!step3) return false;
  if (ReplySafe == 1) {
    ++BookCount;
    if (OpeningRule()) return true;
  }
  ScoreLine();
  return false;
}

// In the computer's first turn of a rally the N-th safe line is played, N from the score, so
// that openings vary from rally to rally.
bool Game::OpeningRule() {
  const bool first = TurnCount == 1 && LimeGoals + KickoffGiven == BookCount && LimeGoals < 26;
  const bool second = TurnCount == 2 && BookCount == AquaGoals + 1 && AquaGoals < 26;
  if (!first && !second) return false;
  OpeningDir1 = Dir1;
  OpeningDir2 = Dir2;
  OpeningDir3 = Dir3;
  OpeningMade = 1;
  return true;
}

void Game::ScoreLine() {
  std::int32_t score = Move1DX + Move2DX + Move3DX - ScorePenalty;
  if (GameMode == kAdvanced) score += ReplyMinDX;
  const std::int8_t rowSum = static_cast<std::int8_t>(Move1DY + Move2DY + Move3DY);
  // Equal scores go to the line that ends nearer the middle row, then to the earlier one.
  const auto better = [this, score, rowSum](std::int32_t best, std::int8_t bestRow) {
    return score > best ||
           (score == best && std::abs(FromY + rowSum) < std::abs(FromY + bestRow));
  };
  if (FallbackSeen == 0 || better(FallbackScore, FallbackRowSum)) {
    FallbackDir1 = Dir1;
    FallbackDir2 = Dir2;
    FallbackDir3 = Dir3;
    FallbackScore = score;
    FallbackRowSum = rowSum;
    FallbackSeen = 1;
  }
  if (!better(BestScore, BestRowSum)) return;
  ChooseLineUnderTrial();
  BestScore = score;
  BestRowSum = rowSum;
  // In the computer's very first turn every later scored line replaces the best one.
  if (MoveTally == 1.0) {
    BestScore = -430;
    BestRowSum = 0;
  }
}

}  // namespace corv
