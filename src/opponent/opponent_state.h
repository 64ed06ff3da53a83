#pragma once
#include <array>
#include <bitset>
#include <cstdint>

#include "opponent/grid.h"
#include "opponent/search_board.h"

namespace corv {

// The computer opponent's grids and working registers. They live with the window and are
// overwritten at every computer turn; value-initialisation leaves the grids empty.
struct OpponentState {
  // The snapshot and its working copies (see grid.h for the characters).
  AiGrid MoveGrid1{}, MoveGrid2{}, MoveGrid3{};
  AiGrid ReplyGrid1{}, ReplyGrid2{}, ReplyGrid3{};
  AiGrid BaseGrid{};
  // Window column of the left goal line, or 40 when it is not in the window.
  std::uint8_t LeftGoalColumn = 0;

  // Lines under trial: direction codes, window positions and displacements of each step.
  std::uint8_t Dir1 = 0, Dir2 = 0, Dir3 = 0;
  std::int8_t Move1Col = 0, Move1Row = 0, Move2Col = 0, Move2Row = 0, Move3Col = 0, Move3Row = 0;
  std::int8_t Move1DX = 0, Move1DY = 0, Move2DX = 0, Move2DY = 0, Move3DX = 0, Move3DY = 0;
  std::int32_t ScorePenalty = 0;
  std::int32_t BestScore = 0;
  std::int8_t BestRowSum = 0;
  std::uint8_t BestDir1 = 0, BestDir2 = 0, BestDir3 = 0;
  std::uint8_t OpeningDir1 = 0, OpeningDir2 = 0, OpeningDir3 = 0, OpeningMade = 0;
  std::uint8_t AnyFirstStep = 0;
  std::int32_t ThirdStepSeen = 0;
  std::uint8_t BookCount = 0;

  // Results of the reply search.
  std::int32_t ReplyMinDX = 0;
  std::uint8_t ReplySafe = 0, ReplyHas2 = 0, ReplyHas3 = 0;

  // The best scored line whatever its score: played when a third step exists but no line beat
  // the start value, instead of replaying registers left by unrelated branches.
  std::uint8_t FallbackDir1 = 0, FallbackDir2 = 0, FallbackDir3 = 0, FallbackSeen = 0;
  std::int32_t FallbackScore = 0;
  std::int8_t FallbackRowSum = 0;
  // First-step code of the last possible first step and of the last possible second step: a
  // second step taken from the registers is played only from the first step it belongs to.
  std::uint8_t LastFirstDir1 = 0, LastSecondDir1 = 0;

  // Set by the computer's free kick when it stopped a sequence that would repeat for ever.
  std::uint8_t KickLoopEnded = 0;
  // Lattice points from which a kick started since the picture last changed in this call.
  std::bitset<41 * 31> KickStarts{};

  // Reply-search step tests made since the counter was last cleared (for measurements).
  std::uint64_t ReplyStepTests = 0;

  // The board of the search in bit rows, marked and unmarked as lines are tried.
  SearchBoard Board{};
};

}  // namespace corv
