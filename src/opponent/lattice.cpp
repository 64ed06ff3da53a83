/*
 * Turns the picture of the field into bit rows, one 64-bit word a row, and plays steps and kicks
 * on them. A kick is a run of steps, so both clear bits the same way, and no action here sets one
 * again. Ray lengths depend on the border and the starting point, not on used points, so they can
 * be tabled per border. PlayAction moves the ball, passes the turn, then tests for a goal and a
 * blocked ball.
 */
#include "opponent/lattice.h"

#include "field/field.h"

namespace corv {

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
  // Open is indexed by a cell's upper left point, so a move left or up looks one column or row
  // back: from (20, 14), up-left closes cell (19, 13), down-right closes (20, 14).
  const int cc = kRayCol[dir] < 0 ? col - 1 : col, cr = kRayRow[dir] < 0 ? row - 1 : row;
  b.Open[cr] &= ~(std::uint64_t{1} << cc);
}

bool Diagonal(int dir) { return kRayCol[dir] != 0 && kRayRow[dir] != 0; }

}  // namespace

// FNV-1a, fed each word low byte first; Blue is left out, so boards that differ only in their
// border share a number.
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
  // The cell is worked out from the point the step leaves, so it is closed before the ball moves.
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

void RayTable::Prepare(const LatticeBoard& b) {
  // Without ready_, a board with no blue point would match the initial all-zero blue_ and leave
  // the table unfilled.
  if (ready_ && blue_ == b.Blue) return;
  LatticeBoard probe;
  probe.Blue = b.Blue;
  for (int r = 0; r < kLatticeRows; ++r)
    for (int c = 0; c < kLatticeCols; ++c) {
      probe.BallCol = static_cast<std::int8_t>(c);
      probe.BallRow = static_cast<std::int8_t>(r);
      kickDirs_[r][c] = 0;
      for (int d = 1; d <= kDirections; ++d) {
        length_[d][r][c] = static_cast<std::uint8_t>(probe.RayLength(d));
        if (length_[d][r][c] > 0) kickDirs_[r][c] = static_cast<std::uint16_t>(kickDirs_[r][c] | 1u << d);
      }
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
  // A goal must return before the blocked test, which shifts rows by the column less one: a
  // negative shift at column 0.
  const ActionResult goal = GoalAt(b.BallCol);
  if (goal != ActionResult::Play) return goal;
  // After a third step ToMove has already changed, so the new side is the stuck one and the side
  // that just stepped kicks; after a first or second step the stepper itself is stuck.
  if (b.Blocked()) {
    p.Phase = TurnPhase::Kick;
    p.StepsInTurn = 0;
  }
  return ActionResult::Play;
}

}  // namespace corv
