#pragma once
#include <array>
#include <cstdint>

#include "opponent/grid.h"

namespace corv {

// The outcome of judging the lime side's replies from a point (the reply search's results).
struct ReplyOutcome {
  std::int32_t MinDX;
  std::uint8_t Safe, Has2, Has3;
};

// The computer's working board in bit rows: the same information as a character grid, kept so
// that a step can be tried with two bit tests and taken back by setting the bits again instead
// of copying whole grids. Bit c of row r stands for window column c (1..15); row and column 0
// and 16 are a frame that is never free.
struct SearchBoard {
  std::array<std::uint32_t, 17> Free{};   // point reads "8"
  std::array<std::uint32_t, 17> Black{};  // centre reads "0"
  // Number of possible steps from each point, kept up to date by Take/Undo (not by the reply
  // search's own marks): a point with five or more can never end a reply in a pocket.
  std::array<std::array<std::uint8_t, 17>, 17> Options{};

  void Load(const AiGrid& g);

  bool Can(int col, int row, int dir) const {
    if (static_cast<unsigned>(col - 1) > 14u || static_cast<unsigned>(row - 1) > 14u) return false;
    const int tc = col + kStepCol[dir], tr = row + kStepRow[dir];
    if (((Free[tr] >> tc) & 1u) == 0) return false;
    if (kStepCol[dir] == 0 || kStepRow[dir] == 0) return true;
    return ((Black[tr < row ? tr : row] >> (tc < col ? tc : col)) & 1u) != 0;
  }
  bool FreeNeighbour(int col, int row) const {
    for (int d = 1; d <= 8; ++d)
      if (Can(col, row, d)) return true;
    return false;
  }

  // A possible step taken and taken back, keeping Options exact.
  void Take(int col, int row, int dir);
  void Undo(int col, int row, int dir);

  // The reply search from (col, row): see the reply search of the computer turn. `minDX` is the
  // caller's start value; `tests` counts the step tests made.
  ReplyOutcome Reply(int col, int row, int leftGoalColumn, std::int32_t minDX,
                     std::uint64_t& tests);

 private:
  // Bits only, for the reply's own steps (Options stay those of the board before the reply).
  void Mark(int col, int row, int dir) {
    const int tc = col + kStepCol[dir], tr = row + kStepRow[dir];
    Free[tr] &= ~(1u << tc);
    if (kStepCol[dir] != 0 && kStepRow[dir] != 0)
      Black[tr < row ? tr : row] &= ~(1u << (tc < col ? tc : col));
  }
  void Unmark(int col, int row, int dir) {
    const int tc = col + kStepCol[dir], tr = row + kStepRow[dir];
    Free[tr] |= 1u << tc;
    if (kStepCol[dir] != 0 && kStepRow[dir] != 0)
      Black[tr < row ? tr : row] |= 1u << (tc < col ? tc : col);
  }
  void KillPoint(int col, int row, int delta);
  void KillCentre(int col, int row, int delta);
  bool FindDanger(int col, int row, int lgc, int depth, std::uint64_t& tests);
  void CountReplies(int col, int row, ReplyOutcome& out, std::uint64_t& tests);

  // Free points near the reply's start that could end a reply in a pocket, by row: those with
  // one way left, those with up to four within two steps; the first widened by one and two
  // steps, the second by one; what the first reply step may aim at; the same for the second
  // step around the chosen first point (rows first row - 2 .. first row + 2).
  std::array<std::uint32_t, 17> lowOne_{}, lowFour_{}, nearOne_{}, nearTwo_{}, nearFour_{};
  std::array<std::uint32_t, 17> near2_{};
  std::uint32_t firstNear_[5] = {};
  int near2Lo_ = 0, near2Hi_ = -1;
  int firstCol_ = 0, firstRow_ = 0;  // the reply's first point
};

}  // namespace corv
