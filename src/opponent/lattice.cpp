#include "opponent/lattice.h"

#include "field/field.h"

namespace corv {

namespace {

// The columns beside the goal lines, between the posts: the blocked test always calls the ball
// free there, since a goal step is always open.
constexpr int kMouthSideRowFirst = 11, kMouthSideRowLast = 18;

}  // namespace

bool LatticeBoard::Blocked() const {
  const int c = BallCol, r = BallRow;
  if ((c == 1 || c == kLatticeCols - 2) && r >= kMouthSideRowFirst && r <= kMouthSideRowLast)
    return false;
  const std::uint64_t up = TestFree[r - 1] >> (c - 1), mid = TestFree[r] >> (c - 1),
                      down = TestFree[r + 1] >> (c - 1);
  // Straight neighbours need the point only.
  if (((mid & 5u) | (up & 2u) | (down & 2u)) != 0) return false;
  // A diagonal neighbour counts only through an open cell.
  const std::uint64_t openUp = Open[r - 1] >> (c - 1), openDown = Open[r] >> (c - 1);
  const std::uint64_t diagonals = (up & openUp & 1u) | (up & (openUp << 1) & 4u) |
                                  (down & openDown & 1u) | (down & (openDown << 1) & 4u);
  return diagonals == 0;
}

int LatticeBoard::RayLength(int dir) const {
  int c = BallCol, r = BallRow, steps = 0;
  while (steps < 6) {
    const int nc = c + kRayCol[dir], nr = r + kRayRow[dir];
    if (nc < 0 || nc >= kLatticeCols || nr < 0 || nr >= kLatticeRows) break;
    if (Bit(Blue, nc, nr)) break;
    if (!RayMayStep(dir, 16 * c - kCentreX, 16 * r - kCentreY)) break;
    c = nc;
    r = nr;
    ++steps;
  }
  return steps;
}

namespace {

void Use(LatticeBoard& b, int col, int row) {
  const std::uint64_t keep = ~(std::uint64_t{1} << col);
  b.StepFree[row] &= keep;
  b.TestFree[row] &= keep;
}

// The cell between a point and its neighbour in a diagonal direction.
void CloseCell(LatticeBoard& b, int col, int row, int dir) {
  const int cc = kRayCol[dir] < 0 ? col - 1 : col, cr = kRayRow[dir] < 0 ? row - 1 : row;
  b.Open[cr] &= ~(std::uint64_t{1} << cc);
}

bool Diagonal(int dir) { return kRayCol[dir] != 0 && kRayRow[dir] != 0; }

}  // namespace

std::uint64_t LatticeBoard::Fingerprint() const {
  std::uint64_t h = 0xcbf29ce484222325ull;
  auto add = [&h](std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFFu;
      h *= 0x100000001b3ull;
    }
  };
  for (int r = 0; r < kLatticeRows; ++r) {
    add(StepFree[r]);
    add(TestFree[r]);
    add(Open[r]);
  }
  add(static_cast<std::uint64_t>(BallCol) << 8 | static_cast<std::uint8_t>(BallRow));
  return h;
}

void LatticeBoard::Step(int dir) {
  if (Diagonal(dir)) CloseCell(*this, BallCol, BallRow, dir);
  BallCol = static_cast<std::int8_t>(BallCol + kRayCol[dir]);
  BallRow = static_cast<std::int8_t>(BallRow + kRayRow[dir]);
  Use(*this, BallCol, BallRow);
}

void LatticeBoard::Kick(int dir, int length) {
  for (int k = 0; k < length; ++k) Step(dir);
}

LatticeBoard ReadLattice(const Canvas& picture, std::int32_t ballX, std::int32_t ballY,
                         const BallMarker& marker, std::int32_t markerX, std::int32_t markerY,
                         const LandingPoints* landing) {
  const int mx = kCentreX + markerX, my = kCentreY + markerY;
  // The marker is the only red and the landing marks the only fuchsia on the field.
  auto pixel = [&](int x, int y) {
    Color p = picture.Pixel(x, y);
    Color under = p;
    if (p == clRed && marker.UnderAt(mx, my, x, y, under)) return under;
    if (p == clFuchsia && landing != nullptr && landing->UnderAt(x, y, under)) return under;
    return p;
  };
  LatticeBoard b;
  for (int r = 0; r < kLatticeRows; ++r) {
    for (int c = 0; c < kLatticeCols; ++c) {
      const int X = 16 * c, Y = 16 * r;
      const std::uint64_t bit = std::uint64_t{1} << c;
      // The click test: the point and the pixel above it, and the one to its left except on
      // the left goal line, must be silver.
      if (pixel(X, Y) == clSilver && pixel(X, Y - 1) == clSilver &&
          (c == kLeftGoalCol || pixel(X - 1, Y) == clSilver))
        b.StepFree[r] |= bit;
      if (pixel(X - 1, Y - 1) == clSilver) b.TestFree[r] |= bit;
      if (pixel(X + 7, Y + 7) == clBlack) b.Open[r] |= bit;
      if (picture.Pixel(X, Y) == clBlue) b.Blue[r] |= bit;
    }
  }
  b.BallCol = static_cast<std::int8_t>((ballX + kCentreX) / 16);
  b.BallRow = static_cast<std::int8_t>((ballY + kCentreY) / 16);
  // The game never steps onto the ball's own point.
  Use(b, b.BallCol, b.BallRow);
  return b;
}

ActionResult GoalAt(int col) {
  if (col == kLeftGoalCol) return ActionResult::LimeGoal;
  if (col == kRightGoalCol) return ActionResult::AquaGoal;
  return ActionResult::Play;
}

ActionResult MakeAction(LatticePosition& p, int dir, int length, ActionUndo& undo) {
  LatticeBoard& b = p.Board;
  undo.BallCol = b.BallCol;
  undo.BallRow = b.BallRow;
  undo.StepsInTurn = p.StepsInTurn;
  undo.ToMove = p.ToMove;
  undo.Phase = p.Phase;
  const bool kick = p.Phase == TurnPhase::Kick;
  const int n = kick ? length : 1;
  const int dc = kRayCol[dir], dr = kRayRow[dir];
  const bool diagonal = dc != 0 && dr != 0;
  int c = b.BallCol, r = b.BallRow;
  for (int k = 0; k < n; ++k) {
    std::uint8_t was = 0;
    if (diagonal) {
      const int cc = dc < 0 ? c - 1 : c, cr = dr < 0 ? r - 1 : r;
      const std::uint64_t cell = std::uint64_t{1} << cc;
      if ((b.Open[cr] & cell) != 0) was |= 4u;
      b.Open[cr] &= ~cell;
      undo.CellCol[k] = static_cast<std::uint8_t>(cc);
      undo.CellRow[k] = static_cast<std::uint8_t>(cr);
    }
    c += dc;
    r += dr;
    const std::uint64_t bit = std::uint64_t{1} << c;
    if ((b.StepFree[r] & bit) != 0) was |= 1u;
    if ((b.TestFree[r] & bit) != 0) was |= 2u;
    b.StepFree[r] &= ~bit;
    b.TestFree[r] &= ~bit;
    undo.Col[k] = static_cast<std::uint8_t>(c);
    undo.Row[k] = static_cast<std::uint8_t>(r);
    undo.Was[k] = was;
  }
  undo.Count = static_cast<std::uint8_t>(n);
  b.BallCol = static_cast<std::int8_t>(c);
  b.BallRow = static_cast<std::int8_t>(r);
  if (kick) {
    p.StepsInTurn = 0;
    p.Phase = TurnPhase::Steps;
  } else if (++p.StepsInTurn == 3) {
    p.StepsInTurn = 0;
    p.ToMove = OtherSide(p.ToMove);
  }
  const ActionResult goal = GoalAt(c);
  if (goal != ActionResult::Play) return goal;
  if (b.Blocked()) {
    p.Phase = TurnPhase::Kick;
    p.StepsInTurn = 0;
  }
  return ActionResult::Play;
}

void UnmakeAction(LatticePosition& p, const ActionUndo& undo) {
  LatticeBoard& b = p.Board;
  for (int k = undo.Count - 1; k >= 0; --k) {
    const std::uint64_t bit = std::uint64_t{1} << undo.Col[k];
    const std::uint8_t was = undo.Was[k];
    if ((was & 1u) != 0) b.StepFree[undo.Row[k]] |= bit;
    if ((was & 2u) != 0) b.TestFree[undo.Row[k]] |= bit;
    if ((was & 4u) != 0) b.Open[undo.CellRow[k]] |= std::uint64_t{1} << undo.CellCol[k];
  }
  b.BallCol = undo.BallCol;
  b.BallRow = undo.BallRow;
  p.StepsInTurn = undo.StepsInTurn;
  p.ToMove = undo.ToMove;
  p.Phase = undo.Phase;
}

void RayTable::Prepare(const LatticeBoard& b) {
  if (ready_ && blue_ == b.Blue) return;
  LatticeBoard probe;
  probe.Blue = b.Blue;
  for (int r = 0; r < kLatticeRows; ++r)
    for (int c = 0; c < kLatticeCols; ++c) {
      probe.BallCol = static_cast<std::int8_t>(c);
      probe.BallRow = static_cast<std::int8_t>(r);
      for (int d = 1; d <= kDirections; ++d) length_[d][r][c] = static_cast<std::uint8_t>(probe.RayLength(d));
    }
  blue_ = b.Blue;
  ready_ = true;
}

ActionResult PlayAction(LatticePosition& p, int dir) {
  LatticeBoard& b = p.Board;
  if (p.Phase == TurnPhase::Kick) {
    b.Kick(dir, b.RayLength(dir));
    // The kick was the kicker's whole turn; the stuck side moves next if it can.
    p.StepsInTurn = 0;
    p.Phase = TurnPhase::Steps;
  } else {
    b.Step(dir);
    if (++p.StepsInTurn == 3) {
      p.StepsInTurn = 0;
      p.ToMove = OtherSide(p.ToMove);
    }
  }
  const ActionResult goal = GoalAt(b.BallCol);
  if (goal != ActionResult::Play) return goal;
  if (b.Blocked()) {
    p.Phase = TurnPhase::Kick;
    p.StepsInTurn = 0;
  }
  return ActionResult::Play;
}

}  // namespace corv
