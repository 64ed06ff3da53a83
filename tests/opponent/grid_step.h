#pragma once
// Steps on the computer's character grids, for tests that build a window by hand.
#include "opponent/grid.h"

namespace corv::test {

// Whether the step is possible, without marking.
inline bool GridCanStep(const AiGrid& g, int col, int row, int dir) {
  if (!IsDirection(dir) || !AiGrid::In(row, col)) return false;
  const int tc = col + kStepCol[dir], tr = row + kStepRow[dir];
  if (g.Point(tr, tc) != kFreePoint) return false;
  // A diagonal crosses the cell between the two points; any line through it blocks the step.
  if (kStepCol[dir] != 0 && kStepRow[dir] != 0) {
    const int cc = tc < col ? tc : col, cr = tr < row ? tr : row;
    if (g.Centre(cr, cc) != kOpenCentre) return false;
  }
  return true;
}

// Tries one lattice step on the grid. When it is possible, marks the reached point (and the
// crossed cell of a diagonal) as aqua, moves (col, row) and returns true; otherwise changes nothing.
inline bool GridStep(AiGrid& g, int& col, int& row, int dir) {
  if (!GridCanStep(g, col, row, dir)) return false;
  const int tc = col + kStepCol[dir], tr = row + kStepRow[dir];
  if (kStepCol[dir] != 0 && kStepRow[dir] != 0)
    g.SetCentre(tr < row ? tr : row, tc < col ? tc : col, kCrossedCentre);
  g.SetPoint(tr, tc, kAquaPoint);
  col = tc;
  row = tr;
  return true;
}

}  // namespace corv::test
