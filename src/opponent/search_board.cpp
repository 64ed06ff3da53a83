#include "opponent/search_board.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace corv {

namespace {

constexpr std::uint64_t kHigh = 0x8080808080808080ull;
constexpr std::uint64_t kBytes = 0x0101010101010101ull;
// Eight free points, eight open centres.
constexpr std::uint64_t kFreeBytes = kBytes * static_cast<unsigned char>(kFreePoint);
constexpr std::uint64_t kOpenBytes = kBytes * static_cast<unsigned char>(kOpenCentre);

// The top bit of each of eight bytes, gathered into eight bits (byte i to bit i).
std::uint32_t Gather(std::uint64_t highBits) {
  return static_cast<std::uint32_t>((((highBits & kHigh) >> 7) * 0x0102040810204080ull) >> 56);
}
// Eight bytes read in memory order whatever the machine's byte order.
std::uint64_t Bytes8(const void* p) {
  unsigned char b[8];
  std::memcpy(b, p, 8);
  std::uint64_t x = 0;
  for (int i = 7; i >= 0; --i) x = (x << 8) | b[i];
  return x;
}
// Top bit set in each byte that is zero (exact for every byte value: no carries between bytes).
std::uint64_t ZeroBytes(std::uint64_t x) {
  return ~(((x & ~kHigh) + ~kHigh) | x) & kHigh;
}
// Top bit set in each byte of at least n (n below 128; exact for every byte value).
std::uint64_t AtLeast(std::uint64_t x, unsigned n) {
  return (((x | kHigh) - kBytes * n) | x) & kHigh;
}
// Bits 1..15 of a row as sixteen bytes of 0 or 1.
struct Spread {
  std::array<std::uint64_t, 256> t{};
  constexpr Spread() {
    for (unsigned b = 0; b < 256; ++b)
      for (int i = 0; i < 8; ++i)
        if ((b >> i) & 1u) t[b] |= std::uint64_t{1} << (8 * i);
  }
};
constexpr Spread kSpread;

// Columns within `reach` of the goal column (none when it is not in the window).
std::uint32_t GoalColumns(int lgc, int reach) {
  std::uint32_t m = 0;
  if (lgc == kNoGoalColumn) return 0;
  for (int c = std::max(0, lgc - reach); c <= std::min(31, lgc + reach); ++c) m |= 1u << c;
  return m;
}

// A bit row widened by one column to each side (column 0 is never a point).
inline std::uint32_t Sideways(std::uint32_t x) { return (x | (x << 1) | (x >> 1)) & 0xFFFEu; }

}  // namespace

void SearchBoard::Load(const AiGrid& g) {
  Free.fill(0);
  Black.fill(0);
  for (int r = 1; r <= 15; ++r) {
    // Columns 1..8 and 8..15 as two groups of eight characters.
    const auto& p = g.Points[r - 1];
    const auto& q = g.Centres[r - 1];
    const std::uint32_t free = Gather(ZeroBytes(Bytes8(&p[0]) ^ kFreeBytes)) |
                               Gather(ZeroBytes(Bytes8(&p[7]) ^ kFreeBytes)) << 7;
    const std::uint32_t black = Gather(ZeroBytes(Bytes8(&q[0]) ^ kOpenBytes)) |
                                Gather(ZeroBytes(Bytes8(&q[7]) ^ kOpenBytes)) << 7;
    Free[r] = free << 1;
    Black[r] = black << 1;
  }
  // Possible steps per point: the eight directions as bit rows of the points they start from,
  // summed bytewise (at most eight per byte, so no byte overflows).
  for (auto& row : Options) row.fill(0);
  for (int r = 1; r <= 15; ++r) {
    const std::uint32_t up = Free[r - 1], mid = Free[r], down = Free[r + 1];
    const std::uint32_t bu = Black[r - 1], bd = Black[r];
    const std::uint32_t can[8] = {mid >> 1,         (up >> 1) & bu,  (down >> 1) & bd,
                                  up,               down,            (up << 1) & (bu << 1),
                                  (down << 1) & (bd << 1), mid << 1};
    std::uint64_t lo = 0, hi = 0;
    for (std::uint32_t m : can) {
      m &= 0xFFFEu;
      lo += kSpread.t[m & 0xFFu];
      hi += kSpread.t[(m >> 8) & 0xFFu];
    }
    for (int i = 0; i < 8; ++i) {
      Options[r][i] = static_cast<std::uint8_t>(lo >> (8 * i));
      Options[r][8 + i] = static_cast<std::uint8_t>(hi >> (8 * i));
    }
  }
}

// The point (col, row) stops or starts being free: every neighbour loses or regains the step
// onto it (a diagonal one only while the cell between them is open).
void SearchBoard::ChangePoint(int col, int row, int delta) {
  auto open = [this](int c, int r) { return ((Black[r] >> c) & 1u) != 0; };
  auto add = [this, delta](int c, int r) {
    Options[r][c] = static_cast<std::uint8_t>(Options[r][c] + delta);
  };
  add(col - 1, row);
  add(col + 1, row);
  add(col, row - 1);
  add(col, row + 1);
  if (open(col - 1, row - 1)) add(col - 1, row - 1);
  if (open(col, row - 1)) add(col + 1, row - 1);
  if (open(col - 1, row)) add(col - 1, row + 1);
  if (open(col, row)) add(col + 1, row + 1);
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
  if (kStepCol[dir] != 0 && kStepRow[dir] != 0) {
    const int cc = std::min(col, tc), cr = std::min(row, tr);
    KillCentre(cc, cr, -1);
    Black[cr] &= ~(1u << cc);
  }
  ChangePoint(tc, tr, -1);
  Free[tr] &= ~(1u << tc);
}

void SearchBoard::Undo(int col, int row, int dir) {
  const int tc = col + kStepCol[dir], tr = row + kStepRow[dir];
  Free[tr] |= 1u << tc;
  ChangePoint(tc, tr, +1);
  if (kStepCol[dir] != 0 && kStepRow[dir] != 0) {
    const int cc = std::min(col, tc), cr = std::min(row, tr);
    Black[cr] |= 1u << cc;
    KillCentre(cc, cr, +1);
  }
}

// One step of the danger search: direction D from (col, row) at the given depth.
template <int Depth, int D>
bool SearchBoard::TryDanger(int col, int row, std::uint64_t& tests) {
  constexpr int dc = kStepCol[D], dr = kStepRow[D];
  const int tc = col + dc, tr = row + dr;
  // A target from which neither the goal line nor a possible pocket is in reach cannot lead
  // to danger: its step need not be tried at all.
  std::uint32_t wanted;
  if constexpr (Depth == 1) {
    wanted = near2_[tr + kPad];
  } else if constexpr (Depth == 2) {
    // A pocket with up to four ways must be a neighbour of the first point as well (the
    // target is next to the first point, so its row is within the five kept).
    wanted = nearOne_[tr + kPad] | firstNear_[tr - firstRow_ + 2];
  } else {
    wanted = low_[tr + kPad];
  }
  if ((((wanted | goalCols_[Depth]) >> tc) & 1u) == 0) return false;
  ++tests;
  if (!CanIn<D>(col, row)) return false;
  if (tc == lgc_) return true;
  if constexpr (Depth == 3) {
    // The third step's own marks only close the way back, which is closed already.
    const bool nextToFirst = std::abs(tc - firstCol_) <= 1 && std::abs(tr - firstRow_) <= 1;
    if (Options[tr][tc] > (nextToFirst ? 4 : 1)) return false;
    return !FreeNeighbourIn(tc, tr);
  } else {
    if constexpr (Depth == 1) {
      firstCol_ = tc;
      firstRow_ = tr;
      // Points with up to four ways next to the first point, widened by one step.
      const std::uint32_t block = (7u << tc) >> 1;
      const std::uint32_t m0 = lowFour_[tr - 1 + kPad] & block, m1 = lowFour_[tr + kPad] & block,
                          m2 = lowFour_[tr + 1 + kPad] & block;
      firstNear_[0] = Sideways(m0);
      firstNear_[1] = Sideways(m0 | m1);
      firstNear_[2] = Sideways(m0 | m1 | m2);
      firstNear_[3] = Sideways(m1 | m2);
      firstNear_[4] = Sideways(m2);
    }
    Mark<D>(col, row);
    const bool found = FindDanger<Depth + 1>(tc, tr, tests);
    Unmark<D>(col, row);
    return found;
  }
}

// Whether some reply of up to three steps from (col, row) reaches the left goal line, or ends
// its third step where no step is left. Only the order of trying differs from a plain
// enumeration; the answer is the same, because any such reply gives the same result.
template <int Depth>
bool SearchBoard::FindDanger(int col, int row, std::uint64_t& tests) {
  return TryDanger<Depth, 1>(col, row, tests) || TryDanger<Depth, 2>(col, row, tests) ||
         TryDanger<Depth, 3>(col, row, tests) || TryDanger<Depth, 4>(col, row, tests) ||
         TryDanger<Depth, 5>(col, row, tests) || TryDanger<Depth, 6>(col, row, tests) ||
         TryDanger<Depth, 7>(col, row, tests) || TryDanger<Depth, 8>(col, row, tests);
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
      out.Has2 = true;
      out.Has3 = true;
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
      out.Has2 = true;
      const int dx2 = 16 * kStepCol[d2];
      if (out.Has3 && out.MinDX <= dx1 + dx2 - 16) continue;
      const int c2 = c1 + kStepCol[d2], r2 = r1 + kStepRow[d2];
      Mark(c1, r1, d2);
      for (int d3 = 1; d3 <= 8; ++d3) {
        ++tests;
        if (!Can(c2, r2, d3)) continue;
        out.Has3 = true;
        out.MinDX = std::min<std::int32_t>(out.MinDX, dx1 + dx2 + 16 * kStepCol[d3]);
      }
      Unmark(c1, r1, d2);
    }
    Unmark(col, row, d1);
  }
}

ReplyOutcome SearchBoard::Reply(int col, int row, int lgc, std::int32_t minDX,
                                std::uint64_t& tests) {
  ReplyOutcome out{minDX, true, false, false};
  // From outside the window no step is possible at all.
  if (static_cast<unsigned>(col - 1) > 14u || static_cast<unsigned>(row - 1) > 14u) return out;
  // Only a point with few steps left can end a reply in a pocket. The reply's first two steps
  // close at most four of its ways (two points, two cells), and only one (the second point)
  // unless the first point is its neighbour, which needs it within two steps of here.
  const std::uint32_t cols3 = (0x7Fu << (col + 13)) >> 16;  // columns col - 3 .. col + 3
  const std::uint32_t cols2 = (0x1Fu << (col + 14)) >> 16;  // columns col - 2 .. col + 2
  std::uint32_t any = 0;
  // Rows row - 5 .. row + 5 are written, row - 3 .. row + 3 can hold points.
  for (int r = row - 5; r <= row + 5; ++r) {
    std::uint32_t one = 0, four = 0;
    if (r >= 1 && r <= 15 && std::abs(r - row) <= 3) {
      const std::uint32_t cand = Free[r] & cols3;
      if (cand != 0) {
        // Options of columns 0..7 and 8..15 bytewise; frame entries may hold anything but are
        // never free.
        const std::uint64_t a = Bytes8(&Options[r][0]), b = Bytes8(&Options[r][8]);
        const std::uint32_t two = Gather(AtLeast(a, 2)) | Gather(AtLeast(b, 2)) << 8;
        one = cand & ~two;
        if (std::abs(r - row) <= 2 && (cand & cols2 & two) != 0) {
          const std::uint32_t five = Gather(AtLeast(a, 5)) | Gather(AtLeast(b, 5)) << 8;
          four = cand & cols2 & two & ~five;
        }
      }
    }
    lowOne_[r + kPad] = one;
    lowFour_[r + kPad] = four;
    low_[r + kPad] = one | four;
    any |= one | four;
  }
  const bool goal = lgc != kNoGoalColumn && std::abs(col - lgc) <= 3;
  if (any != 0 || goal) {
    if (lgc != lgc_ || !goalColsSet_) {
      lgc_ = lgc;
      goalColsSet_ = true;
      for (int k = 1; k <= 3; ++k) goalCols_[k] = GoalColumns(lgc, 3 - k);
    }
    // Widened by one row and column: first the rows, then sideways.
    auto widen = [](const Rows& in, int r) {
      return Sideways(in[r - 1 + kPad] | in[r + kPad] | in[r + 1 + kPad]);
    };
    for (int r = row - 4; r <= row + 4; ++r) nearOne_[r + kPad] = widen(lowOne_, r);
    nearOne_[row - 5 + kPad] = nearOne_[row + 5 + kPad] = 0;
    for (int r = row - 2; r <= row + 2; ++r)
      near2_[r + kPad] = widen(lowFour_, r) | widen(nearOne_, r);
    if (FindDanger<1>(col, row, tests)) return ReplyOutcome{-120, false, true, true};
  }
  CountReplies(col, row, out, tests);
  return out;
}

}  // namespace corv
