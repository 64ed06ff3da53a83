#pragma once
#include <array>
#include <cstdint>

#include "opponent/grid.h"

namespace corv {

// The outcome of judging the lime side's replies from a point (the reply search's results).
struct ReplyOutcome {
  std::int32_t MinDX;
  bool Safe, Has2, Has3;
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
    if (static_cast<unsigned>(col - 1) > 14u || static_cast<unsigned>(row - 1) > 14u) return false;
    return FreeNeighbourIn(col, row);
  }

  // A possible step taken and taken back, keeping Options exact.
  void Take(int col, int row, int dir);
  void Undo(int col, int row, int dir);

  // The reply search from (col, row): see the reply search of the computer turn. `minDX` is the
  // caller's start value; `tests` counts the step tests made.
  ReplyOutcome Reply(int col, int row, int leftGoalColumn, std::int32_t minDX,
                     std::uint64_t& tests);

 private:
  // Step D from a point inside the frame (col and row 1..15), so the frame needs no check.
  template <int D>
  bool CanIn(int col, int row) const {
    constexpr int dc = kStepCol[D], dr = kStepRow[D];
    if (((Free[row + dr] >> (col + dc)) & 1u) == 0) return false;
    if constexpr (dc == 0 || dr == 0) {
      return true;
    } else {
      return ((Black[dr < 0 ? row - 1 : row] >> (dc < 0 ? col - 1 : col)) & 1u) != 0;
    }
  }
  // Any of the eight steps from a point inside the frame, as one bit test per row.
  bool FreeNeighbourIn(int col, int row) const {
    const std::uint32_t up = Free[row - 1] >> (col - 1), mid = Free[row] >> (col - 1),
                        down = Free[row + 1] >> (col - 1);
    const std::uint32_t bu = Black[row - 1] >> (col - 1), bd = Black[row] >> (col - 1);
    // Straight steps need the point only; a diagonal needs the cell it crosses open as well.
    const std::uint32_t openUp = 2u | (bu & 1u) | ((bu & 2u) << 1);
    const std::uint32_t openDown = 2u | (bd & 1u) | ((bd & 2u) << 1);
    return ((mid & 5u) | (up & openUp) | (down & openDown)) != 0;
  }
  // Bits only, for the reply's own steps (Options stay those of the board before the reply).
  template <int D>
  void Mark(int col, int row) {
    constexpr int dc = kStepCol[D], dr = kStepRow[D];
    Free[row + dr] &= ~(1u << (col + dc));
    if constexpr (dc != 0 && dr != 0) Black[dr < 0 ? row - 1 : row] &= ~(1u << (dc < 0 ? col - 1 : col));
  }
  template <int D>
  void Unmark(int col, int row) {
    constexpr int dc = kStepCol[D], dr = kStepRow[D];
    Free[row + dr] |= 1u << (col + dc);
    if constexpr (dc != 0 && dr != 0) Black[dr < 0 ? row - 1 : row] |= 1u << (dc < 0 ? col - 1 : col);
  }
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
  void ChangePoint(int col, int row, int delta);
  void KillCentre(int col, int row, int delta);
  template <int Depth>
  bool FindDanger(int col, int row, std::uint64_t& tests);
  template <int Depth, int D>
  bool TryDanger(int col, int row, std::uint64_t& tests);
  void CountReplies(int col, int row, ReplyOutcome& out, std::uint64_t& tests);

  // The masks below are indexed by row + kPad, so that the rows around any start point, frame
  // or not, have room and need no clipping.
  static constexpr int kPad = 8;
  using Rows = std::array<std::uint32_t, 17 + 2 * kPad>;
  // Free points near the reply's start that could end a reply in a pocket, by row: those with
  // one way left, those with up to four within two steps; the first widened by one step; what
  // the first reply step may aim at (the second widened by one step, the first by two); the
  // second widened by one step around the chosen first point (rows first row - 2 .. + 2).
  Rows lowOne_{}, lowFour_{}, low_{}, nearOne_{}, near2_{};
  std::uint32_t firstNear_[5] = {};
  int firstCol_ = 0, firstRow_ = 0;  // the reply's first point
  int lgc_ = kNoGoalColumn;  // the left goal column of the running search
  // Columns from which the goal line is within reach of the steps still to come, by depth.
  std::uint32_t goalCols_[4] = {};
  bool goalColsSet_ = false;
};

}  // namespace corv
