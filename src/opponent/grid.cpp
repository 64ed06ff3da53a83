#include "opponent/grid.h"

#include "platform/colors.h"

namespace corv {

bool GridCanStep(const AiGrid& g, int col, int row, int dir) {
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

bool GridStep(AiGrid& g, int& col, int& row, int dir) {
  if (!GridCanStep(g, col, row, dir)) return false;
  const int tc = col + kStepCol[dir], tr = row + kStepRow[dir];
  if (kStepCol[dir] != 0 && kStepRow[dir] != 0)
    g.SetCentre(tr < row ? tr : row, tc < col ? tc : col, kCrossedCentre);
  g.SetPoint(tr, tc, kAquaPoint);
  col = tc;
  row = tr;
  return true;
}

bool GridFreeNeighbour(const AiGrid& g, int col, int row) {
  for (int d = 1; d <= 8; ++d)
    if (GridCanStep(g, col, row, d)) return true;
  return false;
}

char ColourChar(std::uint32_t colour) {
  switch (colour) {
    case clLime: return kLimePoint;
    case clSilver: return kFreePoint;
    case clBlue: return kBorderPoint;
    case clAqua: return kAquaPoint;
    default: return kOtherPoint;
  }
}

}  // namespace corv
