#include "opponent/search_board.h"

#include <algorithm>
#include <cstdlib>

namespace corv {

namespace {

bool Diagonal(int dir) { return kStepCol[dir] != 0 && kStepRow[dir] != 0; }

// A bit row widened by one column to each side, over the rows next to it as well.
void Widen(const std::array<std::uint32_t, 17>& in, std::array<std::uint32_t, 17>& out, int lo,
           int hi) {
  for (int r = lo; r <= hi; ++r) {
    std::uint32_t rows = in[r];
    if (r > 0) rows |= in[r - 1];
    if (r < 16) rows |= in[r + 1];
    out[r] = (rows | (rows << 1) | (rows >> 1)) & 0xFFFEu;
  }
}

}  // namespace

void SearchBoard::Load(const AiGrid& g) {
  Free.fill(0);
  Black.fill(0);
  for (int r = 1; r <= 15; ++r) {
    for (int c = 1; c <= 15; ++c) {
      if (g.Point(r, c) == '8') Free[r] |= 1u << c;
      if (g.Centre(r, c) == '0') Black[r] |= 1u << c;
    }
  }
  for (auto& row : Options) row.fill(0);
  for (int r = 1; r <= 15; ++r) {
    for (int c = 1; c <= 15; ++c) {
      std::uint8_t n = 0;
      for (int d = 1; d <= 8; ++d) n += Can(c, r, d) ? 1 : 0;
      Options[r][c] = n;
    }
  }
}

// The point (col, row) stops or starts being free: every neighbour loses or regains the step
// onto it (a diagonal one only while the cell between them is open).
void SearchBoard::KillPoint(int col, int row, int delta) {
  for (int d = 1; d <= 8; ++d) {
    const int tc = col - kStepCol[d], tr = row - kStepRow[d];
    if (Diagonal(d) && ((Black[std::min(tr, row)] >> std::min(tc, col)) & 1u) == 0) continue;
    Options[tr][tc] = static_cast<std::uint8_t>(Options[tr][tc] + delta);
  }
}

// The cell with upper-left point (col, row) closes or opens: its two diagonals lose or regain
// the steps towards free corners.
void SearchBoard::KillCentre(int col, int row, int delta) {
  auto free = [this](int c, int r) { return ((Free[r] >> c) & 1u) != 0; };
  auto add = [this, delta](int c, int r) {
    Options[r][c] = static_cast<std::uint8_t>(Options[r][c] + delta);
  };
  if (free(col + 1, row + 1)) add(col, row);
  if (free(col, row)) add(col + 1, row + 1);
  if (free(col, row + 1)) add(col + 1, row);
  if (free(col + 1, row)) add(col, row + 1);
}

void SearchBoard::Take(int col, int row, int dir) {
  const int tc = col + kStepCol[dir], tr = row + kStepRow[dir];
  if (Diagonal(dir)) {
    const int cc = std::min(col, tc), cr = std::min(row, tr);
    KillCentre(cc, cr, -1);
    Black[cr] &= ~(1u << cc);
  }
  KillPoint(tc, tr, -1);
  Free[tr] &= ~(1u << tc);
}

void SearchBoard::Undo(int col, int row, int dir) {
  const int tc = col + kStepCol[dir], tr = row + kStepRow[dir];
  Free[tr] |= 1u << tc;
  KillPoint(tc, tr, +1);
  if (Diagonal(dir)) {
    const int cc = std::min(col, tc), cr = std::min(row, tr);
    Black[cr] |= 1u << cc;
    KillCentre(cc, cr, +1);
  }
}

// Whether some reply of up to three steps from (col, row) reaches the left goal line, or ends
// its third step where no step is left. Only the order of trying differs from a plain
// enumeration; the answer is the same, because any such reply gives the same result.
bool SearchBoard::FindDanger(int col, int row, int lgc, int depth, std::uint64_t& tests) {
  const int left = 3 - depth;  // steps still to come after this one
  for (int d = 1; d <= 8; ++d) {
    const int tc = col + kStepCol[d], tr = row + kStepRow[d];
    // A target from which neither the goal line nor a possible pocket is in reach cannot lead
    // to danger: its step need not be tried at all.
    bool wanted = lgc != 40 && std::abs(tc - lgc) <= left;
    if (!wanted) {
      if (depth == 1) {
        wanted = tr >= near2Lo_ && tr <= near2Hi_ && ((near2_[tr] >> tc) & 1u) != 0;
      } else if (depth == 2) {
        // A pocket with up to four ways must be a neighbour of the first point as well.
        const int k = tr - firstRow_ + 2;
        wanted = ((nearOne_[tr] >> tc) & 1u) != 0 ||
                 (k >= 0 && k <= 4 && ((firstNear_[k] >> tc) & 1u) != 0);
      } else {
        wanted = (((lowOne_[tr] | lowFour_[tr]) >> tc) & 1u) != 0;
      }
    }
    if (!wanted) continue;
    ++tests;
    if (!Can(col, row, d)) continue;
    if (tc == lgc) return true;
    if (depth == 3) {
      // The third step's own marks only close the way back, which is closed already.
      const bool nextToFirst = std::abs(tc - firstCol_) <= 1 && std::abs(tr - firstRow_) <= 1;
      if (Options[tr][tc] > (nextToFirst ? 4 : 1)) continue;
      if (!FreeNeighbour(tc, tr)) return true;
      continue;
    }
    if (depth == 1) {
      firstCol_ = tc;
      firstRow_ = tr;
      // Points with up to four ways next to the first point, widened by one step.
      const std::uint32_t block = (7u << tc) >> 1;
      std::uint32_t m[3];
      for (int i = 0; i < 3; ++i) m[i] = lowFour_[tr - 1 + i] & block;
      for (int j = 0; j < 5; ++j) {
        std::uint32_t x = 0;
        for (int i = j - 2; i <= j; ++i)
          if (i >= 0 && i < 3) x |= m[i];
        firstNear_[j] = (x | (x << 1) | (x >> 1)) & 0xFFFEu;
      }
    }
    Mark(col, row, d);
    const bool found = FindDanger(tc, tr, lgc, depth + 1, tests);
    Unmark(col, row, d);
    if (found) return true;
  }
  return false;
}

void SearchBoard::CountReplies(int col, int row, ReplyOutcome& out, std::uint64_t& tests) {
  // Three steps to the left give the least sum any reply can have: once one is found, nothing
  // else can change the results.
  static constexpr int kLeft[3] = {8, 6, 7};
  for (int d1 : kLeft) {
    ++tests;
    if (!Can(col, row, d1)) continue;
    const int c1 = col + kStepCol[d1], r1 = row + kStepRow[d1];
    Mark(col, row, d1);
    bool found = false;
    for (int d2 : kLeft) {
      ++tests;
      if (!Can(c1, r1, d2)) continue;
      const int c2 = c1 + kStepCol[d2], r2 = r1 + kStepRow[d2];
      for (int d3 : kLeft) {
        ++tests;
        // The second step's marks only matter to a third step that returns over them.
        Mark(c1, r1, d2);
        found = Can(c2, r2, d3);
        Unmark(c1, r1, d2);
        if (found) break;
      }
      if (found) break;
    }
    Unmark(col, row, d1);
    if (found) {
      out.Has2 = 1;
      out.Has3 = 1;
      out.MinDX = std::min<std::int32_t>(out.MinDX, -48);
      return;
    }
  }
  for (int d1 = 1; d1 <= 8; ++d1) {
    ++tests;
    if (!Can(col, row, d1)) continue;
    const int dx1 = 16 * kStepCol[d1];
    if (out.Has2 && out.Has3 && out.MinDX <= dx1 - 32) continue;
    const int c1 = col + kStepCol[d1], r1 = row + kStepRow[d1];
    Mark(col, row, d1);
    for (int d2 = 1; d2 <= 8; ++d2) {
      ++tests;
      if (!Can(c1, r1, d2)) continue;
      out.Has2 = 1;
      const int dx2 = 16 * kStepCol[d2];
      if (out.Has3 && out.MinDX <= dx1 + dx2 - 16) continue;
      const int c2 = c1 + kStepCol[d2], r2 = r1 + kStepRow[d2];
      Mark(c1, r1, d2);
      for (int d3 = 1; d3 <= 8; ++d3) {
        ++tests;
        if (!Can(c2, r2, d3)) continue;
        out.Has3 = 1;
        out.MinDX = std::min<std::int32_t>(out.MinDX, dx1 + dx2 + 16 * kStepCol[d3]);
      }
      Unmark(c1, r1, d2);
    }
    Unmark(col, row, d1);
  }
}

ReplyOutcome SearchBoard::Reply(int col, int row, int lgc, std::int32_t minDX,
                                std::uint64_t& tests) {
  ReplyOutcome out{minDX, 1, 0, 0};
  // Only a point with few steps left can end a reply in a pocket. The reply's first two steps
  // close at most four of its ways (two points, two cells), and only one (the second point)
  // unless the first point is its neighbour, which needs it within two steps of here.
  bool fragile = false;
  const int lo = std::max(1, row - 3), hi = std::min(15, row + 3);
  const std::uint32_t cols3 = (0x7Fu << (col + 13)) >> 16;  // columns col - 3 .. col + 3
  const std::uint32_t cols2 = (0x1Fu << (col + 14)) >> 16;  // columns col - 2 .. col + 2
  const int wlo = std::max(0, lo - 2), whi = std::min(16, hi + 2);
  lowOne_.fill(0);
  lowFour_.fill(0);
  nearOne_.fill(0);
  for (int r = lo; r <= hi; ++r) {
    std::uint32_t one = 0, four = 0;
    const std::uint32_t inner = std::abs(r - row) <= 2 ? cols2 : 0;
    for (std::uint32_t cand = Free[r] & cols3; cand != 0; cand &= cand - 1) {
      const int c = __builtin_ctz(cand);
      const std::uint8_t n = Options[r][c];
      if (n <= 1) one |= 1u << c;
      else if (n <= 4 && ((inner >> c) & 1u) != 0) four |= 1u << c;
    }
    lowOne_[r] = one;
    lowFour_[r] = four;
    fragile = fragile || (one | four) != 0;
  }
  const bool goal = lgc != 40 && std::abs(col - lgc) <= 3;
  if (fragile || goal) {
    Widen(lowOne_, nearOne_, wlo, whi);
    Widen(lowFour_, nearFour_, wlo, whi);
    for (int r = wlo; r <= whi; ++r) near2_[r] = nearFour_[r];
    Widen(nearOne_, nearTwo_, wlo, whi);
    for (int r = wlo; r <= whi; ++r) near2_[r] |= nearTwo_[r];
    near2Lo_ = wlo;
    near2Hi_ = whi;
    if (FindDanger(col, row, lgc, 1, tests)) return ReplyOutcome{-120, 0, 1, 1};
  }
  CountReplies(col, row, out, tests);
  return out;
}

}  // namespace corv
