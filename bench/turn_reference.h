#pragma once
// Whole turns enumerated from fixed positions: every distinct line of the acting side's turn
// (up to three steps, the kick that ends it when the other side is left stuck) and every kick
// of a kick position. Two generators of the same rules count the positions they play: the
// Expert's own model (its make/unmake, the search's ray table) and a lean one written here
// for comparison, bit rows and precomputed masks with nothing else around them.
#include <array>
#include <cstdint>
#include <vector>

#include "field/landing_points.h"
#include "opponent/lattice.h"

namespace corv::bench {

// Positions the Expert's model plays in the turn from `p` (the search's make/unmake).
inline std::uint64_t ModelTurnPositions(LatticePosition& p, const RayTable& rays, Side actor) {
  std::uint64_t n = 0;
  const bool kick = p.Phase == TurnPhase::Kick;
  for (int d = 1; d <= kDirections; ++d) {
    const int length = rays.Length(d, p.Board.BallCol, p.Board.BallRow);
    if (kick ? length == 0 : !p.Board.CanStep(d)) continue;
    ++n;
    ActionUndo undo;
    const ActionResult r = MakeAction(p, d, length, undo);
    if (r == ActionResult::Play && !kick && p.Actor() == actor) n += ModelTurnPositions(p, rays, actor);
    UnmakeAction(p, undo);
  }
  return n;
}

// The same with a copy of the position per action (PlayAction), as the model was first used.
inline std::uint64_t CopyTurnPositions(const LatticePosition& p, Side actor) {
  std::uint64_t n = 0;
  const bool kick = p.Phase == TurnPhase::Kick;
  for (int d = 1; d <= kDirections; ++d) {
    if (kick ? p.Board.RayLength(d) == 0 : !p.Board.CanStep(d)) continue;
    ++n;
    LatticePosition q = p;
    if (PlayAction(q, d) == ActionResult::Play && !kick && q.Actor() == actor) n += CopyTurnPositions(q, actor);
  }
  return n;
}

// The lean generator: 64-bit rows of points and cells, a ray table and the neighbour tests as
// shifts, the turn's state in three integers.
class TurnReference {
 public:
  // The rays of a field's border, for every point and direction.
  using Rays = std::array<std::array<std::array<std::uint8_t, kDirections + 1>, kLatticeCols>, kLatticeRows>;
  static Rays MakeRays(const LatticeBoard& b) {
    Rays ray{};
    for (int r = 0; r < kLatticeRows; ++r)
      for (int c = 0; c < kLatticeCols; ++c)
        for (int d = 1; d <= kDirections; ++d) {
          int cc = c, rr = r, k = 0;
          while (k < 6) {
            const int nc = cc + kRayCol[d], nr = rr + kRayRow[d];
            if (nc < 0 || nc >= kLatticeCols || nr < 0 || nr >= kLatticeRows) break;
            if (((b.Blue[nr] >> nc) & 1u) != 0 || !RayMayStep(d, 16 * cc - 320, 16 * rr - 224)) break;
            cc = nc;
            rr = nr;
            ++k;
          }
          ray[r][c][d] = static_cast<std::uint8_t>(k);
        }
    return ray;
  }

  TurnReference(const LatticePosition& p, const Rays& rays) : ray_(rays) {
    const LatticeBoard& b = p.Board;
    step_ = b.StepFree;
    test_ = b.TestFree;
    open_ = b.Open;
    col_ = b.BallCol;
    row_ = b.BallRow;
    toMove_ = p.ToMove == Side::Aqua ? 1 : 0;
    kick_ = p.Phase == TurnPhase::Kick;
    steps_ = p.StepsInTurn;
  }

  std::uint64_t Count() { return Turn(kick_ ? 1 - toMove_ : toMove_); }

 private:
  bool Blocked() const {
    const int c = col_, r = row_;
    if ((c == 1 || c == kLatticeCols - 2) && r >= 11 && r <= 18) return false;
    const std::uint64_t up = test_[r - 1] >> (c - 1), mid = test_[r] >> (c - 1), down = test_[r + 1] >> (c - 1);
    if (((mid & 5u) | (up & 2u) | (down & 2u)) != 0) return false;
    const std::uint64_t ou = open_[r - 1] >> (c - 1), od = open_[r] >> (c - 1);
    return ((up & ou & 1u) | (up & (ou << 1) & 4u) | (down & od & 1u) | (down & (od << 1) & 4u)) == 0;
  }

  std::uint64_t Turn(int actor) {
    std::uint64_t n = 0;
    const int c0 = col_, r0 = row_, steps0 = steps_, toMove0 = toMove_;
    const bool kick0 = kick_;
    for (int d = 1; d <= kDirections; ++d) {
      const int dc = kRayCol[d], dr = kRayRow[d];
      const int len = kick0 ? ray_[r0][c0][d] : 1;
      if (kick0 ? len == 0 : ((step_[r0 + dr] >> (c0 + dc)) & 1u) == 0) continue;
      ++n;
      // Saved: the bits the action clears (a ray passes at most six points).
      std::uint64_t s[6], t[6], o[6];
      int c = c0, r = r0;
      const bool diagonal = dc != 0 && dr != 0;
      for (int k = 0; k < len; ++k) {
        if (diagonal) {
          const std::uint64_t cell = std::uint64_t{1} << (dc < 0 ? c - 1 : c);
          std::uint64_t& row = open_[dr < 0 ? r - 1 : r];
          o[k] = row & cell;
          row &= ~cell;
        }
        c += dc;
        r += dr;
        const std::uint64_t bit = std::uint64_t{1} << c;
        s[k] = step_[r] & bit;
        t[k] = test_[r] & bit;
        step_[r] &= ~bit;
        test_[r] &= ~bit;
      }
      col_ = static_cast<std::int8_t>(c);
      row_ = static_cast<std::int8_t>(r);
      if (kick0) {
        steps_ = 0;
        kick_ = false;
      } else if (++steps_ == 3) {
        steps_ = 0;
        toMove_ = 1 - toMove_;
      }
      if (c != 0 && c != kLatticeCols - 1) {
        if (Blocked()) {
          kick_ = true;
          steps_ = 0;
        }
        const int next = kick_ ? 1 - toMove_ : toMove_;
        if (!kick0 && next == actor) n += Turn(actor);
      }
      for (int k = len - 1; k >= 0; --k) {
        step_[r] |= s[k];
        test_[r] |= t[k];
        r -= dr;
        c -= dc;
        if (diagonal) open_[dr < 0 ? r - 1 : r] |= o[k];
      }
      col_ = static_cast<std::int8_t>(c0);
      row_ = static_cast<std::int8_t>(r0);
      steps_ = steps0;
      toMove_ = toMove0;
      kick_ = kick0;
    }
    return n;
  }

  LatticeBoard::Rows step_{}, test_{}, open_{};
  std::int8_t col_ = 0, row_ = 0;
  int toMove_ = 0, steps_ = 0;
  bool kick_ = false;
  const Rays& ray_;
};

}  // namespace corv::bench
