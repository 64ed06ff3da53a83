#pragma once
#include <array>
#include <cstdint>

#include "field/landing_points.h"
#include "field/marker.h"
#include "match/match_state.h"
#include "platform/canvas.h"

namespace corv {

// The Expert's model of the whole field: which lattice points a step may still go to, which the
// blocked test sees free, and which cells no diagonal crosses yet, read from the picture the way
// the game's own tests read it. Columns 0..40 are picture x 0..640 (the goal lines at 0 and 40),
// rows 0..30 picture y 0..480; bit c of a row word is column c.
constexpr int kLatticeCols = 41;
constexpr int kLatticeRows = 31;
constexpr int kLeftGoalCol = 0;
constexpr int kRightGoalCol = 40;

// The column a side attacks, and the one it defends.
constexpr int TargetCol(Side side) { return side == Side::Lime ? kLeftGoalCol : kRightGoalCol; }
constexpr int OwnGoalCol(Side side) { return side == Side::Lime ? kRightGoalCol : kLeftGoalCol; }

// Step and kick directions, as the landing points number them: 1..8 clockwise from up-left.
constexpr int kDirections = 8;

struct LatticeBoard {
  using Rows = std::array<std::uint64_t, kLatticeRows>;
  // A person's click may step there: the point's own pixels are silver (the click test).
  Rows StepFree{};
  // The blocked test sees the point free (its upper left pixel is silver).
  Rows TestFree{};
  // The cell whose upper left point this is is crossed by no diagonal (its middle is black).
  Rows Open{};
  // The point's own pixel is blue: a kick's ray stops before it.
  Rows Blue{};
  std::int8_t BallCol = 20, BallRow = 14;

  static bool Bit(const Rows& rows, int col, int row) { return ((rows[row] >> col) & 1u) != 0; }

  // A person's click on the neighbour in `dir` would make a step.
  bool CanStep(int dir) const {
    return Bit(StepFree, BallCol + kRayCol[dir], BallRow + kRayRow[dir]);
  }
  // CanStep of every direction at once, for the ball at (col, row): bit `dir` set when a step
  // that way is possible.
  std::uint16_t StepDirsAt(int col, int row) const {
    const int c = col - 1;
    const std::uint64_t up = StepFree[row - 1] >> c, mid = StepFree[row] >> c, down = StepFree[row + 1] >> c;
    // Directions 1..3 are the row above left to right, 4 the right, 5..7 the row below right to
    // left, 8 the left.
    return static_cast<std::uint16_t>((up & 7u) << 1 | (mid & 4u) << 2 | (down & 4u) << 3 | (down & 2u) << 5 |
                                      (down & 1u) << 7 | (mid & 1u) << 8);
  }
  // The game's blocked test at the ball: no free neighbour it counts (a diagonal only through
  // an open cell), and not beside a goal mouth, where the ball is always free.
  bool Blocked() const { return BlockedAt(BallCol, BallRow); }
  // The same for the ball at (col, row) (the points about it are all the test reads).
  inline bool BlockedAt(int col, int row) const;
  // Where a free kick's ray of direction `dir` lands (the ball itself when it cannot move), and
  // after how many steps.
  int RayLength(int dir) const;

  // Tells boards apart: equal boards with the ball on the same point give the same number.
  std::uint64_t Fingerprint() const;

  // Moves the ball one step: the point is used, a diagonal closes its cell.
  void Step(int dir);
  // Moves the ball along the ray of `dir` for `length` steps, over whatever lies there: every
  // point it passes is used, a diagonal kick closes every cell it crosses.
  void Kick(int dir, int length);
};

// Reads the board from the picture with the ball at (ballX, ballY), offsets from the centre
// spot. The red marker at (markerX, markerY) and the landing marks (when given) are looked
// through: what they cover is read instead.
LatticeBoard ReadLattice(const Canvas& picture, std::int32_t ballX, std::int32_t ballY,
                         const BallMarker& marker, std::int32_t markerX, std::int32_t markerY,
                         const LandingPoints* landing);

// What the play has come to: whose turn it is, and whether a free kick is due.
enum class TurnPhase : std::uint8_t {
  Steps,  // ToMove steps
  Kick,   // ToMove is stuck: the other side kicks
};

struct LatticePosition {
  LatticeBoard Board;
  Side ToMove = Side::Lime;
  TurnPhase Phase = TurnPhase::Steps;
  std::int8_t StepsInTurn = 0;

  // The side that plays the next action: the one that steps, or the kicker.
  Side Actor() const { return Phase == TurnPhase::Kick ? OtherSide(ToMove) : ToMove; }
};

// The outcome of an action.
enum class ActionResult : std::uint8_t { Play, LimeGoal, AquaGoal };

// Plays a step (phase Steps) or a kick (phase Kick) of direction `dir` as the game does in an
// Expert match, both sides alike: a step into a goal line ends the rally; after the third step
// the other side is to move; a side whose ball is blocked lets the other side kick, which is
// that side's whole turn, again until the stuck side is free.
ActionResult PlayAction(LatticePosition& p, int dir);

// The bits of the board an action cleared, so that they can be put back: where it started, its
// direction and its points, and three bits a point (bit 0: the point was free to step to; bit
// 1: the blocked test saw it free; bit 2: the cell crossed on the way to it was open).
struct RayUndo {
  static constexpr int kMaxPoints = 6;  // a kick's longest ray
  std::int32_t Col, Row, Dir, Count;
  std::uint32_t Was;  // three bits a point, the first lowest
};

// Uses the `count` points of the ray of `dir` from (col, row) and closes each cell a diagonal one
// crosses; kStep: count is 1.
template <bool kStep>
inline void UseRay(LatticeBoard& b, int col, int row, int dir, int count, RayUndo& undo);
template <bool kStep>
inline void RestoreRay(LatticeBoard& b, const RayUndo& undo);

// What an action changed: its ray, and the turn and ball as they stood.
struct ActionUndo {
  std::int8_t BallCol, BallRow, StepsInTurn;
  Side ToMove;
  TurnPhase Phase;
  RayUndo Ray;
};

// PlayAction for a search: `length` is the kick's ray (RayLength, which the caller may have kept
// from before), ignored for a step; `undo` receives what UnmakeAction needs to restore `p`.
inline ActionResult MakeAction(LatticePosition& p, int dir, int length, ActionUndo& undo);
inline void UnmakeAction(LatticePosition& p, const ActionUndo& undo);

// Every kick's ray from every point of a board's field (rays depend on the blue border alone),
// worked out once per border.
class RayTable {
 public:
  // Makes the table for `b`'s border unless it holds that border already.
  void Prepare(const LatticeBoard& b);
  int Length(int dir, int col, int row) const { return length_[dir][row][col]; }
  // The directions whose ray from the point is not empty, bit `dir` for each.
  std::uint16_t KickDirs(int col, int row) const { return kickDirs_[row][col]; }

 private:
  LatticeBoard::Rows blue_{};
  bool ready_ = false;
  std::array<std::array<std::uint16_t, kLatticeCols>, kLatticeRows> kickDirs_{};
  std::array<std::array<std::array<std::uint8_t, kLatticeCols>, kLatticeRows>, kDirections + 1> length_{};
};

// Whether a goal line lies at the ball (a goal for the side that attacks it).
inline ActionResult GoalAt(int col) {
  if (col == kLeftGoalCol) return ActionResult::LimeGoal;
  if (col == kRightGoalCol) return ActionResult::AquaGoal;
  return ActionResult::Play;
}

// The columns beside the goal lines, between the posts: the blocked test always calls the ball
// free there, since a goal step is always open.
constexpr int kMouthSideRowFirst = 11, kMouthSideRowLast = 18;

inline bool LatticeBoard::BlockedAt(int col, int row) const {
  const int c = col, r = row;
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

// The cell a diagonal step in `dir` crosses, from the point it starts at.
constexpr std::array<int, 9> kCellCol = {0, -1, 0, 0, 0, 0, 0, -1, -1};
constexpr std::array<int, 9> kCellRow = {0, -1, -1, -1, 0, 0, 0, 0, 0};

template <bool kStep>
inline void UseRay(LatticeBoard& b, int col, int row, int dir, int count, RayUndo& undo) {
  const int dc = kRayCol[dir], dr = kRayRow[dir];
  // A straight ray closes no cell: its mask is empty.
  const std::uint64_t diagonal = dc != 0 && dr != 0 ? ~std::uint64_t{0} : 0;
  const int n = kStep ? 1 : count;
  std::uint32_t was = 0;
  int c = col, r = row;
  for (int k = 0; k < n; ++k) {
    const std::uint64_t cell = (std::uint64_t{1} << (c + kCellCol[dir])) & diagonal;
    std::uint64_t& open = b.Open[r + kCellRow[dir]];
    const std::uint64_t o = open & cell;
    open ^= o;
    c += dc;
    r += dr;
    const std::uint64_t bit = std::uint64_t{1} << c;
    const std::uint64_t s = b.StepFree[r] & bit, t = b.TestFree[r] & bit;
    b.StepFree[r] ^= s;
    b.TestFree[r] ^= t;
    was |= (static_cast<std::uint32_t>(s != 0) | static_cast<std::uint32_t>(t != 0) << 1 |
            static_cast<std::uint32_t>(o != 0) << 2)
           << (3 * k);
  }
  undo.Col = col;
  undo.Row = row;
  undo.Dir = dir;
  undo.Count = n;
  undo.Was = was;
}

template <bool kStep>
inline void RestoreRay(LatticeBoard& b, const RayUndo& undo) {
  const int dir = undo.Dir, dc = kRayCol[dir], dr = kRayRow[dir];
  const int n = kStep ? 1 : undo.Count;
  int c = undo.Col, r = undo.Row;
  for (int k = 0; k < n; ++k) {
    const std::uint64_t was = undo.Was >> (3 * k);
    // Only a diagonal ray has the cell's bit.
    b.Open[r + kCellRow[dir]] |= (std::uint64_t{1} << (c + kCellCol[dir])) & (0 - ((was >> 2) & 1u));
    c += dc;
    r += dr;
    const std::uint64_t bit = std::uint64_t{1} << c;
    b.StepFree[r] |= bit & (0 - (was & 1u));
    b.TestFree[r] |= bit & (0 - ((was >> 1) & 1u));
  }
}

inline ActionResult MakeAction(LatticePosition& p, int dir, int length, ActionUndo& undo) {
  LatticeBoard& b = p.Board;
  undo.BallCol = b.BallCol;
  undo.BallRow = b.BallRow;
  undo.StepsInTurn = p.StepsInTurn;
  undo.ToMove = p.ToMove;
  undo.Phase = p.Phase;
  const bool kick = p.Phase == TurnPhase::Kick;
  const int n = kick ? length : 1;
  if (kick) UseRay<false>(b, b.BallCol, b.BallRow, dir, n, undo.Ray);
  else UseRay<true>(b, b.BallCol, b.BallRow, dir, 1, undo.Ray);
  const int c = b.BallCol + n * kRayCol[dir], r = b.BallRow + n * kRayRow[dir];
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
  if (b.BlockedAt(c, r)) {
    p.Phase = TurnPhase::Kick;
    p.StepsInTurn = 0;
  }
  return ActionResult::Play;
}

inline void UnmakeAction(LatticePosition& p, const ActionUndo& undo) {
  LatticeBoard& b = p.Board;
  RestoreRay<false>(b, undo.Ray);
  b.BallCol = undo.BallCol;
  b.BallRow = undo.BallRow;
  p.StepsInTurn = undo.StepsInTurn;
  p.ToMove = undo.ToMove;
  p.Phase = undo.Phase;
}

}  // namespace corv
