#include "opponent/expert_search.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace corv {

namespace {

constexpr std::uint8_t kExact = 0, kLower = 1, kUpper = 2;
constexpr int kInfinity = 32000;
constexpr int kKicksInARow = 2;
// Scores beyond this are goals found by the search; they are stored relative to the node.
constexpr int kGoalScores = ExpertSearch::kWin - ExpertSearch::kMaxPly - 1;

// The rows of the goal mouths: the points between the posts.
constexpr int kMouthFirstRow = 12, kMouthLastRow = 17;

// The evaluation's weights: a column nearer the target, a row nearer the mouth, a free kick to
// take. A goal the side to act will surely score is worth a little less than one found.
constexpr int kColumnWorth = 10;
constexpr int kRowWorth = 2;
constexpr int kKickWorth = 60;
constexpr int kGoalInReach = ExpertSearch::kWin - ExpertSearch::kMaxPly - 1 - 1000;

constexpr std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The keys of what changes during a search: a point used, a cell closed; worked out once.
struct Keys {
  std::array<std::array<std::uint64_t, 64>, kLatticeRows> point{}, cell{}, ball{};
  std::array<std::uint64_t, 64> turn{};  // the side to move, the phase, the steps made
  constexpr Keys() {
    for (int r = 0; r < kLatticeRows; ++r)
      for (int c = 0; c < 64; ++c) {
        point[r][c] = Mix(0x100000u + 64u * r + c);
        cell[r][c] = Mix(0x200000u + 64u * r + c);
        ball[r][c] = Mix(0x300000u + 64u * r + c);
      }
    for (unsigned t = 0; t < 64; ++t) turn[t] = Mix(0x400000u + t);
  }
};
constexpr Keys kKeys;

// Directions towards a side's target first: ahead, ahead diagonally, across, then back.
constexpr std::array<std::uint8_t, kDirections> kTowardsRight = {4, 3, 5, 2, 6, 1, 7, 8};
constexpr std::array<std::uint8_t, kDirections> kTowardsLeft = {8, 1, 7, 2, 6, 3, 5, 4};

// Each direction's place in each side's order above (index 1 for aqua, 0 for lime).
struct Ranks {
  std::array<std::array<std::uint8_t, kDirections + 1>, 2> rank{};
  constexpr Ranks() {
    for (std::uint8_t k = 0; k < kDirections; ++k) {
      rank[1][kTowardsRight[k]] = k;
      rank[0][kTowardsLeft[k]] = k;
    }
  }
};
constexpr Ranks kRanks;

// The turn beside the position, numbered as the turn's key reads it: 16 * the side to move +
// 4 * the phase + the steps made. The search hands it from a node to its children instead of
// reading the position's fields back, which make/unmake has just written byte by byte.
unsigned TurnOf(const LatticePosition& p) {
  return 16u * static_cast<unsigned>(p.ToMove) + 4u * static_cast<unsigned>(p.Phase) +
         static_cast<unsigned>(p.StepsInTurn);
}
constexpr bool TurnKick(unsigned turn) { return (turn & 4u) != 0; }
constexpr bool TurnStart(unsigned turn) { return (turn & 7u) == 0; }
// Aqua is side 3 and lime 2: bit 4 says aqua is to move; in a kick the other side acts.
constexpr bool ActorAqua(unsigned turn) { return (((turn >> 4) ^ (turn >> 2)) & 1u) != 0; }

// The turn after an action that scored no goal, by whether it left the side to move stuck: as
// MakeAction plays it (a kick is the kicker's whole turn, the third step passes the turn).
struct ChildTurns {
  std::array<std::array<std::uint8_t, 2>, 64> turn{};
  constexpr ChildTurns() {
    for (unsigned t = 0; t < 64; ++t) {
      unsigned side = t & 0x30u, steps = 0;
      if (!TurnKick(t)) {
        steps = (t & 3u) + 1;
        if (steps == 3) {
          steps = 0;
          side ^= 16u;
        }
      }
      turn[t][0] = static_cast<std::uint8_t>(side | steps);
      turn[t][1] = static_cast<std::uint8_t>(side | 4u);
    }
  }
};
constexpr ChildTurns kChildTurns;

constexpr int RowsOffMouth(int row) {
  return row < kMouthFirstRow ? kMouthFirstRow - row : (row > kMouthLastRow ? row - kMouthLastRow : 0);
}

// The key of the points a ray used and the cells it closed (as RestoreRay reads them).
template <bool kStep>
std::uint64_t RayKey(const RayUndo& undo) {
  const int dir = undo.Dir, dc = kRayCol[dir], dr = kRayRow[dir];
  const int n = kStep ? 1 : undo.Count;
  std::uint64_t h = 0;
  int c = undo.Col, r = undo.Row;
  for (int k = 0; k < n; ++k) {
    const std::uint64_t was = undo.Was >> (3 * k);
    h ^= kKeys.cell[r + kCellRow[dir]][c + kCellCol[dir]] & (0 - ((was >> 2) & 1u));
    c += dc;
    r += dr;
    h ^= kKeys.point[r][c] & (0 - static_cast<std::uint64_t>((was & 3u) != 0));
  }
  return h;
}

// Where a node stands, as the search hands it to Search: the turn (TurnOf) in bits 0..7, the
// ball's column in bits 8..15 and its row from bit 16. The position's own fields for them stay
// those of the search's root: only its rows are played on.
constexpr unsigned At(unsigned turn, int col, int row) {
  return turn | static_cast<unsigned>(col) << 8 | static_cast<unsigned>(row) << 16;
}
unsigned AtOf(const LatticePosition& p) { return At(TurnOf(p), p.Board.BallCol, p.Board.BallRow); }

// The evaluation's part that depends on the ball's point alone, for each side to act, times two,
// plus one where a goal may lie within three steps (where the board's rows are read).
struct PointScores {
  std::array<std::array<std::array<std::int16_t, kLatticeCols>, kLatticeRows>, 2> score{};
  constexpr PointScores() {
    for (int aqua = 0; aqua < 2; ++aqua)
      for (int r = 0; r < kLatticeRows; ++r)
        for (int c = 0; c < kLatticeCols; ++c) {
          const int toTarget = aqua ? kRightGoalCol - c : c;
          const int toOwn = aqua ? c : kRightGoalCol - c;
          const int offMouth = RowsOffMouth(r);
          const int base = kColumnWorth * (toOwn - toTarget) - kRowWorth * offMouth * (toTarget < toOwn ? 1 : -1);
          score[aqua][r][c] = static_cast<std::int16_t>(2 * base + (toTarget <= 3 && offMouth <= 3 ? 1 : 0));
        }
  }
};
constexpr PointScores kPointScores;

// Whether the evaluation there reads the board's rows (it looks for a goal within three steps).
bool EvaluationReadsRows(bool aqua, bool kick, int c, int r) {
  return !kick && (kPointScores.score[aqua][r][c] & 1) != 0;
}

}  // namespace

ExpertSearch::ExpertSearch() = default;
// The table holds nothing from one choice to the next: a copy makes its own when it searches.
ExpertSearch::ExpertSearch(const ExpertSearch& other)
    : NodeBudget(other.NodeBudget), Eval(other.Eval), DepthLimit(other.DepthLimit) {}
ExpertSearch& ExpertSearch::operator=(const ExpertSearch& other) {
  NodeBudget = other.NodeBudget;
  Eval = other.Eval;
  DepthLimit = other.DepthLimit;
  return *this;
}

std::uint64_t ExpertSearch::ChangeKey(const ActionUndo& undo) { return RayKey<false>(undo.Ray); }

std::uint64_t ExpertSearch::ChangesKey(const LatticeBoard& root, const LatticeBoard& p) {
  std::uint64_t h = 0;
  for (int r = 0; r < kLatticeRows; ++r) {
    std::uint64_t used = (root.StepFree[r] | root.TestFree[r]) & ~(p.StepFree[r] | p.TestFree[r]);
    std::uint64_t closed = root.Open[r] & ~p.Open[r];
    for (; used != 0; used &= used - 1) h ^= kKeys.point[r][__builtin_ctzll(used)];
    for (; closed != 0; closed &= closed - 1) h ^= kKeys.cell[r][__builtin_ctzll(closed)];
  }
  return h;
}

inline int ExpertSearch::Evaluate(bool aqua, bool kick, int c, int r) const {
  const LatticeBoard& b = pos_.Board;
  const int target = aqua ? kRightGoalCol : kLeftGoalCol;
  const int point = kPointScores.score[aqua][r][c];
  int score = point >> 1;
  if (Eval == Evaluation::GoalDistance) score += distance_->Worth(aqua ? Side::Aqua : Side::Lime, c, r);
  // The ways out read only the ball's neighbours, which a step to (c, r) leaves as they are.
  if (Eval == Evaluation::Exits && !kick) score += ExitsWorth(b.StepDirsAt(c, r));
  if (kick) {
    score += kKickWorth;
    for (int d = 1; d <= kDirections; ++d) {
      const int n = rays_->Length(d, c, r);
      if (n > 0 && c + n * kRayCol[d] == target) return kGoalInReach;
    }
    return score;
  }
  // A goal within this turn's three steps (over free points, as a person may step): the points
  // reached after each step, in the seven rows about the ball (none free outside the field).
  if ((point & 1) != 0) {
    std::uint64_t free[7], reach[9] = {};
    for (int i = 0; i < 7; ++i) {
      const int row = r - 3 + i;
      free[i] = row >= 0 && row < kLatticeRows ? b.StepFree[row] : 0;
    }
    reach[4] = std::uint64_t{1} << c;  // reach[1 + i] is row r - 3 + i; 0 and 8 stay empty
    for (int k = 1; k <= 3; ++k) {
      std::uint64_t next[9] = {}, any = 0;
      for (int i = 0; i < 7; ++i) {
        const std::uint64_t around = reach[i] | reach[i + 1] | reach[i + 2];
        next[i + 1] = (around | (around << 1) | (around >> 1)) & free[i];
        any |= next[i + 1];
      }
      if (((any >> target) & 1u) != 0) return kGoalInReach;
      std::memcpy(reach, next, sizeof reach);
    }
  }
  return score;
}

int ExpertSearch::OrderActions(std::array<std::uint8_t, kDirections>& dirs, std::uint16_t allowed, bool aqua,
                               bool kick, int c, int r) const {
  const unsigned possible = (kick ? rays_->KickDirs(c, r) : pos_.Board.StepDirsAt(c, r)) & allowed;
  const auto& order = history_->order[aqua][kick][r][c];
  int n = 0;
  // Every direction is written; only the possible ones are kept.
  for (std::uint8_t d : order) {
    dirs[static_cast<std::size_t>(n)] = d;
    n += static_cast<int>((possible >> d) & 1u);
  }
  return n;
}

void ExpertSearch::CountCut(bool aqua, bool kick, int col, int row, std::uint8_t dir, std::uint32_t weight) {
  auto& cuts = history_->cuts[aqua][kick][row][col];
  auto& order = history_->order[aqua][kick][row][col];
  cuts[dir] += weight;
  const auto& rank = kRanks.rank[aqua];
  int i = 0;
  while (order[static_cast<std::size_t>(i)] != dir) ++i;
  // Its count only grew: it moves ahead of those it now passes.
  for (; i > 0; --i) {
    const std::uint8_t ahead = order[static_cast<std::size_t>(i - 1)];
    if (cuts[ahead] > cuts[dir] || (cuts[ahead] == cuts[dir] && rank[ahead] < rank[dir])) break;
    order[static_cast<std::size_t>(i)] = ahead;
  }
  order[static_cast<std::size_t>(i)] = dir;
}

// The node's actions in their order, each played, scored and taken back, until one cuts the
// search off; false when the budget ran out (the search then stops). Apart for kicks and steps,
// so that a step's loop knows it plays one point, and for the turn's last step one depth from
// the end (kLastStep: a step node with two steps made, depth 1 or less, short of the last ply).
template <bool kKick, bool kLastStep>
bool ExpertSearch::Children(const std::array<std::uint8_t, kDirections>& dirs, int n, int depth, int& alpha, int beta,
                            int ply, unsigned turn, int c, int r, int& best, std::uint8_t& bestMove) {
  LatticeBoard& b = pos_.Board;
  const bool kick = kKick;
  const bool aqua = ActorAqua(turn);
  // A step is played on the board only when something reads it there: a goal, the blocked test
  // where it lands (which reads neither that point nor the cell crossed to it, given that the
  // ball's own point is used, as it always is) and most evaluations read nothing it changes.
  const bool lazy = !kick && ((b.TestFree[r] >> c) & 1u) == 0;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t d = dirs[i];
    ++nodes_;
    // The action on the board's rows alone; the ball and the turn are this node's to hand on.
    RayUndo undo{};  // filled when the action is played on the board
    int length = 1;
    bool made = !lazy;
    if (kKick) {
      length = rays_->Length(d, c, r);
      UseRay<false>(b, c, r, d, length, undo);
    } else if (made) {
      UseRay<true>(b, c, r, d, 1, undo);
    }
    const int c2 = c + (kKick ? length * kRayCol[d] : kRayCol[d]), r2 = r + (kKick ? length * kRayRow[d] : kRayRow[d]);
    const ActionResult result = GoalAt(c2);
    int v;
    bool childLine = false;  // the child searched on, leaving its line in pv_[ply + 1]
    if (result != ActionResult::Play) {
      const bool mine = (result == ActionResult::AquaGoal) == aqua;
      v = mine ? kWin - ply : -(kWin - ply);
    } else {
      const bool childKick = b.BlockedAt(c2, r2);
      const int kickRun = kick && childKick ? kickRun_[ply] + 1 : 0;
      const unsigned childTurn = kChildTurns.turn[turn][childKick];
      // A leaf is evaluated here, as Search would at once: its key is never needed. At the
      // turn's last step one depth from the end, every step that leaves the other side free is
      // a leaf, and one that leaves it stuck is this side's kick, searched on.
      const bool childAqua = kLastStep ? childKick == aqua : ActorAqua(childTurn);
      const bool same = kLastStep ? childKick : childAqua == aqua;
      const int childDepth = same ? depth : depth - 1;
      const bool leaf = kLastStep ? !childKick
                                  : ply + 1 >= kMaxPly - 1 || (childDepth <= 0 && TurnStart(childTurn)) ||
                                        (childKick && kickRun >= kKicksInARow);
      if (leaf) {
        if (!made && EvaluationReadsRows(childAqua, childKick, c2, r2)) {
          UseRay<true>(b, c, r, d, 1, undo);
          made = true;
        }
        const int e = Evaluate(childAqua, childKick, c2, r2);
        v = same ? e : -e;
      } else {
        if (!made) {
          UseRay<true>(b, c, r, d, 1, undo);
          made = true;
        }
        kickRun_[ply + 1] = kickRun;
        const std::uint64_t savedHash = hash_;
        hash_ ^= RayKey<!kKick>(undo);
        const unsigned childAt = At(childTurn, c2, r2);
        childLine = true;
        v = same ? Search<true>(depth, alpha, beta, ply + 1, childAt)
                 : -Search<true>(depth - 1, -beta, -alpha, ply + 1, childAt);
        hash_ = savedHash;
      }
    }
    if (kKick) RestoreRay<false>(b, undo);
    else if (made) RestoreRay<true>(b, undo);
    if (childLine && aborted_) return false;  // only a child's search runs out of budget
    if (ply == 0) ++rootDone_;
    if (v > best) {
      best = v;
      bestMove = d;
      pv_[ply][ply] = d;
      pvLength_[ply] = ply + 1;
      if (childLine) {
        for (int k = ply + 1; k < pvLength_[ply + 1]; ++k) pv_[ply][k] = pv_[ply + 1][k];
        pvLength_[ply] = std::max(pvLength_[ply + 1], ply + 1);
      }
      if (ply == 0) rootBest_ = v;
      if (v > alpha) alpha = v;
      if (alpha >= beta) {
        CountCut(aqua, kick, c, r, d, static_cast<std::uint32_t>(1 + depth * depth));
        break;
      }
    }
    if (nodes_ >= budget_) {
      aborted_ = true;
      return false;
    }
  }

  return true;
}

template <bool kInner>
int ExpertSearch::Search(int depth, int alpha, int beta, int ply, unsigned at) {
  pvLength_[ply] = ply;
  const unsigned turn = at & 0xFFu;
  const int c = static_cast<int>((at >> 8) & 0xFFu), r = static_cast<int>(at >> 16);
  const bool kick = TurnKick(turn);
  const bool aqua = ActorAqua(turn);
  // A node's own loop has found its children that are leaves already.
  if (!kInner) {
    if (ply >= kMaxPly - 1 || (depth <= 0 && TurnStart(turn))) return Evaluate(aqua, kick, c, r);
    // A stuck side may stay stuck kick after kick, each kick with eight ways to go: after two
    // kicks in a row the evaluation looks for the goal of a third.
    if (kick && kickRun_[ply] >= kKicksInARow) return Evaluate(aqua, kick, c, r);
  }

  const std::uint64_t key = hash_ ^ kKeys.ball[r][c] ^ kKeys.turn[turn];
  path_[ply] = key;
  // Only kicks can bring a position back (over points already used): a run of kicks that goes
  // round in a circle decides nothing.
  if (kick)
    for (int k = ply - 2; k >= 0; --k)
      if (path_[k] == key) return 0;
  Entry* bucket = &table_[key & ((std::uint64_t{1} << kTableBits) - 2)];
  __builtin_prefetch(bucket);
  // The actions are ordered while the table's bucket comes in; its move, when it has one, is
  // put first after (the others keep their order).
  std::array<std::uint8_t, kDirections> dirs;  // OrderActions writes all eight
  const int n = OrderActions(dirs, ply == 0 ? rootDirs_ : 0x1FE, aqua, kick, c, r);
  const Entry* found = nullptr;
  const std::uint32_t check = static_cast<std::uint32_t>(key >> 32);
  if (bucket[0].check == check && bucket[0].Age() == age_) found = &bucket[0];
  else if (bucket[1].check == check && bucket[1].Age() == age_) found = &bucket[1];
  std::uint8_t first = 0;
  if (found != nullptr) {
    const Entry& e = *found;
    first = e.Move();
    // Not within the root's own turn: its line is read from the principal variation.
    if (e.Depth() >= depth && ply >= 3) {
      int s = e.score;
      if (s > kGoalScores) s -= ply;
      if (s < -kGoalScores) s += ply;
      if (e.Bound() == kExact || (e.Bound() == kLower && s >= beta) || (e.Bound() == kUpper && s <= alpha))
        return s;
    }
  }
  // The table's move may come from another position with the same key: it is checked too.
  if (first != 0)
    for (int i = 0; i < n; ++i)
      if (dirs[i] == first) {
        for (; i > 0; --i) dirs[i] = dirs[i - 1];
        dirs[0] = first;
        break;
      }
  if (n == 0) return Evaluate(aqua, kick, c, r);

  const int alphaIn = alpha;
  int best = -kInfinity;
  std::uint8_t bestMove = 0;
  const bool lastStep = !kick && (turn & 3u) == 2 && depth <= 1 && ply + 1 < kMaxPly - 1;
  const bool done = kick ? Children<true, false>(dirs, n, depth, alpha, beta, ply, turn, c, r, best, bestMove)
                    : lastStep ? Children<false, true>(dirs, n, depth, alpha, beta, ply, turn, c, r, best, bestMove)
                               : Children<false, false>(dirs, n, depth, alpha, beta, ply, turn, c, r, best, bestMove);
  if (!done) return 0;

  int stored = best;
  if (stored > kGoalScores) stored += ply;
  if (stored < -kGoalScores) stored -= ply;
  // The deepest result stays unless this one is as deep or that one is from an older choice.
  Entry& e = bucket[0].Age() != age_ || bucket[0].Depth() <= depth || bucket[0].check == check ? bucket[0] : bucket[1];
  e.check = check;
  e.score = static_cast<std::int16_t>(stored);
  e.depthAge = static_cast<std::uint8_t>(std::clamp(depth, 0, 31) | age_ << 5);
  const std::uint8_t bound = best <= alphaIn ? kUpper : (best >= beta ? kLower : kExact);
  e.boundMove = static_cast<std::uint8_t>(bound | bestMove << 2);
  return best;
}

bool ExpertSearch::FindGoal(int ply, int limit, int cleared) {
  LatticePosition& p = goalPos_;
  const Side actor = p.Actor();
  // A kick may bring a board back; going round again finds nothing new. Actions only ever clear
  // bits, so a board on the way is this one when no bit was cleared since and the ball is back.
  const int ball = p.Board.BallCol | p.Board.BallRow << 8;
  goalCleared_[ply] = cleared;
  goalBall_[ply] = ball;
  for (int k = 0; k < ply; ++k)
    if (goalCleared_[k] == cleared && goalBall_[k] == ball) return false;
  // Where each action takes the ball: a goal at once, or the nearest the target tried first.
  std::array<int, kDirections> order{}, distance{}, lengths{};
  int n = 0;
  for (int d = 1; d <= kDirections; ++d) {
    if (ply == 0 && ((rootDirs_ >> d) & 1u) == 0) continue;
    const int length = p.Phase == TurnPhase::Kick ? rays_->Length(d, p.Board.BallCol, p.Board.BallRow) : (p.Board.CanStep(d) ? 1 : 0);
    if (length == 0) continue;
    if (++goalNodes_ > kGoalSearchNodes) return false;
    const int col = p.Board.BallCol + length * kRayCol[d], row = p.Board.BallRow + length * kRayRow[d];
    if (col == TargetCol(actor)) {
      goalLine_[ply] = static_cast<std::uint8_t>(d);
      goalLength_ = ply + 1;
      return true;
    }
    if (col == OwnGoalCol(actor) || ply + 1 >= limit) continue;
    distance[n] = std::max(std::abs(col - TargetCol(actor)), RowsOffMouth(row));
    lengths[n] = length;
    order[n++] = d;
  }
  std::array<int, kDirections> index{};
  for (int i = 0; i < n; ++i) index[i] = i;
  std::stable_sort(index.begin(), index.begin() + n,
                   [&distance](int x, int y) { return distance[x] < distance[y]; });
  for (int i = 0; i < n; ++i) {
    const int d = order[index[i]];
    ActionUndo undo;
    MakeAction(p, d, lengths[index[i]], undo);
    bool found = false;
    if (p.Actor() == actor) {
      goalLine_[ply] = static_cast<std::uint8_t>(d);
      int bits = 0;
      for (std::uint32_t was = undo.Ray.Was; was != 0; was &= was - 1) ++bits;
      found = FindGoal(ply + 1, limit, cleared + bits);
    }
    UnmakeAction(p, undo);
    if (found) return true;
  }
  return false;
}

ExpertChoice ExpertSearch::Choose(const LatticePosition& start, Side decider,
                                  std::uint16_t rootDirs) {
  ExpertChoice out;
  if (rays_ == nullptr) rays_ = std::make_unique<RayTable>();
  rays_->Prepare(start.Board);
  if (history_ == nullptr) history_ = std::make_unique<History>();
  if (Eval == Evaluation::GoalDistance) {
    if (distance_ == nullptr) distance_ = std::make_unique<GoalDistance>();
    distance_->Prepare(start.Board);
  }
  std::memset(static_cast<void*>(&history_->cuts), 0, sizeof(History::cuts));
  for (int aqua = 0; aqua < 2; ++aqua)
    for (auto& byPhase : history_->order[aqua])
      for (auto& byRow : byPhase) byRow.fill(aqua == 1 ? kTowardsRight : kTowardsLeft);
  {
    std::array<std::uint8_t, kDirections> dirs{};
    pos_ = start;
    rootDirs_ = OrderActions(dirs, rootDirs, start.Actor() == Side::Aqua, start.Phase == TurnPhase::Kick,
                             start.Board.BallCol, start.Board.BallRow) > 0
                    ? rootDirs
                    : 0x1FE;
  }
  // Made at the first search and kept: a game that never meets the Expert never holds it.
  if (table_ == nullptr) {
    table_.reset(new Entry[std::size_t{1} << kTableBits]);
    std::memset(static_cast<void*>(table_.get()), 0, sizeof(Entry) << kTableBits);
  }
  // A new age empties the table; once in seven choices it is emptied for real.
  if (++age_ == 8) {
    std::memset(static_cast<void*>(table_.get()), 0, sizeof(Entry) << kTableBits);
    age_ = 1;
  }
  nodes_ = 0;
  const Side actor = start.Actor();
  std::array<std::uint8_t, kMaxPly> line{};
  int lineLength = 0;
  kickRun_[0] = 0;
  kickRun_[1] = 0;
  // A goal within the turn is taken whatever the search would see: the search follows runs
  // of kicks only so far, and a goal may lie at the end of a long one.
  goalNodes_ = 0;
  goalPos_ = start;
  bool goal = false;
  for (int limit = 1; decider == actor && !goal && limit <= kGoalSearchActions; ++limit)
    goal = FindGoal(0, limit, 0);
  if (goal) {
    std::copy(goalLine_.begin(), goalLine_.begin() + goalLength_, line.begin());
    lineLength = goalLength_;
    out.Score = kWin - goalLength_;
  }
  // The line of the deepest search that did not find the actor lost. A search that sees every
  // line lose against the best replies would play any of them; an opponent that does not find
  // those replies is better met with the line that looked best before.
  std::array<std::uint8_t, kMaxPly> safeLine{};
  int safeLength = 0;
  for (int depth = 1; depth <= std::min(kMaxDepth, DepthLimit) && !goal; ++depth) {
    pos_ = start;
    hash_ = 0;
    aborted_ = false;
    // The first depth always completes: it alone finds every goal of this turn.
    budget_ = depth == 1 || NodeBudget == 0 ? ~std::uint64_t{0} : NodeBudget;
    int score;
    if (decider == actor) {
      rootDone_ = 0;
      score = Search<false>(depth, -kInfinity, kInfinity, 0, AtOf(pos_));
      // A depth cut short still tried its first action (the line of the depth before) to the
      // end: what it found then is better seen than that line, and is played.
      if (aborted_) {
        if (rootDone_ > 0 && rootBest_ >= -kGoalScores) {
          std::copy(pv_[0].begin(), pv_[0].begin() + pvLength_[0], line.begin());
          lineLength = pvLength_[0];
          out.Score = rootBest_;
        }
        break;
      }
      if (score >= -kGoalScores || safeLength == 0) {
        std::copy(pv_[0].begin(), pv_[0].begin() + pvLength_[0], line.begin());
        lineLength = pvLength_[0];
        if (score >= -kGoalScores) {
          safeLine = line;
          safeLength = lineLength;
        }
      }
    } else {
      // The other side chooses for the actor: every action's exact score, the actor's worst.
      std::array<std::uint8_t, kDirections> dirs{};
      const int n = OrderActions(dirs, rootDirs_, actor == Side::Aqua, start.Phase == TurnPhase::Kick,
                                 start.Board.BallCol, start.Board.BallRow);
      score = kInfinity;
      std::uint8_t worst = 0;
      for (int i = 0; i < n && !aborted_; ++i) {
        pos_ = start;
        hash_ = 0;
        ++nodes_;
        const ActionResult result = PlayAction(pos_, dirs[i]);
        int v;
        if (result != ActionResult::Play) {
          v = (result == ActionResult::AquaGoal) == (actor == Side::Aqua) ? kWin : -kWin;
        } else if (pos_.Actor() == actor) {
          v = Search<false>(depth, -kInfinity, kInfinity, 1, AtOf(pos_));
        } else {
          v = -Search<false>(depth - 1, -kInfinity, kInfinity, 1, AtOf(pos_));
        }
        if (!aborted_ && v < score) {
          score = v;
          worst = dirs[i];
        }
      }
      if (aborted_) break;
      score = -score;
      line[0] = worst;
      lineLength = 1;
    }
    out.Score = score;
    out.Depth = depth;
    if (std::abs(score) > kGoalScores) break;  // a goal is certain either way
  }
  out.Nodes = nodes_;
  // The line: the actions the actor plays before the other side acts.
  if (start.Phase == TurnPhase::Kick) {
    out.KickDir = line[0];
  } else {
    LatticePosition p = start;
    for (int i = 0; i < lineLength && p.Actor() == actor && p.Phase == TurnPhase::Steps; ++i) {
      out.Steps[out.StepCount++] = line[i];
      if (PlayAction(p, line[i]) != ActionResult::Play) break;
      if (out.StepCount == 3) break;
    }
  }
  return out;
}

}  // namespace corv
