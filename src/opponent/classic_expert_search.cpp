#include "opponent/classic_expert_search.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace corv {

namespace {

constexpr std::uint8_t kExact = 0, kLower = 1, kUpper = 2;
constexpr int kInfinity = 32000;
constexpr int kKicksInARow = 2;
// Scores beyond this are goals found by the search; they are stored relative to the node.
constexpr int kGoalScores = ClassicExpertSearch::kWin - ClassicExpertSearch::kMaxPly - 1;

// The rows of the goal mouths: the points between the posts.
constexpr int kMouthFirstRow = 12, kMouthLastRow = 17;

// The evaluation's weights: a column nearer the target, a row nearer the mouth, a free kick to
// take. A goal the side to act will surely score is worth a little less than one found.
constexpr int kColumnWorth = 10;
constexpr int kRowWorth = 2;
constexpr int kKickWorth = 60;
constexpr int kGoalInReach = ClassicExpertSearch::kWin - ClassicExpertSearch::kMaxPly - 1 - 1000;

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The keys of what changes during a search: a point used, a cell closed.
std::uint64_t PointKey(int col, int row) { return Mix(0x100000u + 64u * row + col); }
std::uint64_t CellKey(int col, int row) { return Mix(0x200000u + 64u * row + col); }

// Directions towards a side's target first: ahead, ahead diagonally, across, then back.
constexpr std::array<std::uint8_t, kDirections> kTowardsRight = {4, 3, 5, 2, 6, 1, 7, 8};
constexpr std::array<std::uint8_t, kDirections> kTowardsLeft = {8, 1, 7, 2, 6, 3, 5, 4};

int RowsOffMouth(int row) {
  return row < kMouthFirstRow ? kMouthFirstRow - row : (row > kMouthLastRow ? row - kMouthLastRow : 0);
}

// The rows a step or kick from `row` may change.
struct RowSpan {
  int first, last;
};

}  // namespace

ClassicExpertSearch::ClassicExpertSearch() = default;
// The table holds nothing from one choice to the next: a copy makes its own when it searches.
ClassicExpertSearch::ClassicExpertSearch(const ClassicExpertSearch& other) : NodeBudget(other.NodeBudget) {}
ClassicExpertSearch& ClassicExpertSearch::operator=(const ClassicExpertSearch& other) {
  NodeBudget = other.NodeBudget;
  return *this;
}

std::uint64_t ClassicExpertSearch::Key() const {
  const LatticePosition& p = pos_;
  return hash_ ^ Mix(0x300000u + 64u * p.Board.BallRow + p.Board.BallCol) ^
         Mix(0x400000u + 16u * static_cast<unsigned>(p.ToMove) + 4u * static_cast<unsigned>(p.Phase) +
             static_cast<unsigned>(p.StepsInTurn));
}

int ClassicExpertSearch::Evaluate() const {
  const LatticePosition& p = pos_;
  const LatticeBoard& b = p.Board;
  const Side actor = p.Actor();
  const int c = b.BallCol, r = b.BallRow;
  const int toTarget = std::abs(c - TargetCol(actor));
  const int toOwn = std::abs(c - OwnGoalCol(actor));
  int score = kColumnWorth * (toOwn - toTarget) - kRowWorth * RowsOffMouth(r) * (toTarget < toOwn ? 1 : -1);
  if (p.Phase == TurnPhase::Kick) {
    score += kKickWorth;
    for (int d = 1; d <= kDirections; ++d) {
      const int n = b.RayLength(d);
      if (n > 0 && b.BallCol + n * kRayCol[d] == TargetCol(actor)) return kGoalInReach;
    }
    return score;
  }
  // A goal within this turn's three steps (over free points, as a person may step).
  if (toTarget <= 3 && RowsOffMouth(r) <= 3) {
    std::uint64_t reach[7] = {};
    reach[3] = std::uint64_t{1} << c;
    const int goal = TargetCol(actor);
    for (int k = 1; k <= 3; ++k) {
      std::uint64_t next[7] = {};
      for (int i = 0; i < 7; ++i) {
        const int row = r - 3 + i;
        if (row < 0 || row >= kLatticeRows) continue;
        std::uint64_t around = 0;
        for (int j = std::max(0, i - 1); j <= std::min(6, i + 1); ++j) around |= reach[j];
        next[i] = (around | (around << 1) | (around >> 1)) & b.StepFree[row];
        if (((next[i] >> goal) & 1u) != 0) return kGoalInReach;
      }
      std::memcpy(reach, next, sizeof reach);
    }
  }
  return score;
}

int ClassicExpertSearch::OrderActions(std::array<std::uint8_t, kDirections>& dirs, std::uint8_t first,
                               std::uint16_t allowed) const {
  const LatticePosition& p = pos_;
  const auto& order = p.Actor() == Side::Aqua ? kTowardsRight : kTowardsLeft;
  auto possible = [&p](int d) {
    return p.Phase == TurnPhase::Kick ? p.Board.RayLength(d) > 0 : p.Board.CanStep(d);
  };
  int n = 0;
  // The table's move may come from another position with the same key: it is checked too.
  if (first != 0 && ((allowed >> first) & 1u) != 0 && possible(first)) dirs[n++] = first;
  for (std::uint8_t d : order)
    if (d != first && ((allowed >> d) & 1u) != 0 && possible(d)) dirs[n++] = d;
  return n;
}

int ClassicExpertSearch::Search(int depth, int alpha, int beta, int ply) {
  pvLength_[ply] = ply;
  const LatticePosition& p = pos_;
  const bool turnStart = p.Phase == TurnPhase::Steps && p.StepsInTurn == 0;
  if (ply >= kMaxPly - 1 || (depth <= 0 && turnStart)) return Evaluate();
  // A stuck side may stay stuck kick after kick, each kick with eight ways to go: after two
  // kicks in a row the evaluation looks for the goal of a third.
  if (p.Phase == TurnPhase::Kick && kickRun_[ply] >= kKicksInARow) return Evaluate();

  const std::uint64_t key = Key();
  path_[ply] = key;
  // Only kicks can bring a position back (over points already used): a run of kicks that goes
  // round in a circle decides nothing.
  if (p.Phase == TurnPhase::Kick)
    for (int k = ply - 2; k >= 0; --k)
      if (path_[k] == key) return 0;
  Entry& e = table_[key & ((std::uint64_t{1} << kTableBits) - 1)];
  std::uint8_t first = 0;
  if (e.key == key) {
    first = e.move;
    // Not within the root's own turn: its line is read from the principal variation.
    if (e.depth >= depth && ply >= 3) {
      int s = e.score;
      if (s > kGoalScores) s -= ply;
      if (s < -kGoalScores) s += ply;
      if (e.bound == kExact || (e.bound == kLower && s >= beta) || (e.bound == kUpper && s <= alpha))
        return s;
    }
  }

  std::array<std::uint8_t, kDirections> dirs{};
  const int n = OrderActions(dirs, first, ply == 0 ? rootDirs_ : 0x1FE);
  if (n == 0) return Evaluate();

  const Side actor = p.Actor();
  const int alphaIn = alpha;
  int best = -kInfinity;
  std::uint8_t bestMove = 0;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t d = dirs[i];
    // Saves what the action may change: the rows from the ball to where it goes.
    LatticeBoard& b = pos_.Board;
    const int r0 = b.BallRow;
    const int reach = p.Phase == TurnPhase::Kick ? b.RayLength(d) : 1;
    const int r1 = r0 + reach * kRayRow[d];
    const int top = std::min(r0, r1), bottom = std::max(r0, r1);
    std::array<std::uint64_t, 7> stepFree, testFree, open;
    for (int row = top; row <= bottom; ++row) {
      stepFree[row - top] = b.StepFree[row];
      testFree[row - top] = b.TestFree[row];
      open[row - top] = b.Open[row];
    }
    const std::int8_t ballCol = b.BallCol, ballRow = b.BallRow, steps = pos_.StepsInTurn;
    const Side toMove = pos_.ToMove;
    const TurnPhase phase = pos_.Phase;
    const std::uint64_t savedHash = hash_;
    ++nodes_;
    const ActionResult result = PlayAction(pos_, d);
    for (int row = top; row <= bottom; ++row) {
      std::uint64_t used = (stepFree[row - top] | testFree[row - top]) & ~(b.StepFree[row] | b.TestFree[row]);
      std::uint64_t closed = open[row - top] & ~b.Open[row];
      while (used != 0) {
        hash_ ^= PointKey(__builtin_ctzll(used), row);
        used &= used - 1;
      }
      while (closed != 0) {
        hash_ ^= CellKey(__builtin_ctzll(closed), row);
        closed &= closed - 1;
      }
    }
    int v;
    kickRun_[ply + 1] = phase == TurnPhase::Kick && pos_.Phase == TurnPhase::Kick ? kickRun_[ply] + 1 : 0;
    if (result != ActionResult::Play) {
      const bool mine = (result == ActionResult::AquaGoal) == (actor == Side::Aqua);
      v = mine ? kWin - ply : -(kWin - ply);
    } else if (pos_.Actor() == actor) {
      v = Search(depth, alpha, beta, ply + 1);
    } else {
      v = -Search(depth - 1, -beta, -alpha, ply + 1);
    }
    for (int row = top; row <= bottom; ++row) {
      b.StepFree[row] = stepFree[row - top];
      b.TestFree[row] = testFree[row - top];
      b.Open[row] = open[row - top];
    }
    b.BallCol = ballCol;
    b.BallRow = ballRow;
    pos_.StepsInTurn = steps;
    pos_.ToMove = toMove;
    pos_.Phase = phase;
    hash_ = savedHash;
    if (aborted_) return 0;
    if (v > best) {
      best = v;
      bestMove = d;
      pv_[ply][ply] = d;
      for (int k = ply + 1; k < pvLength_[ply + 1]; ++k) pv_[ply][k] = pv_[ply + 1][k];
      pvLength_[ply] = std::max(pvLength_[ply + 1], ply + 1);
      if (result != ActionResult::Play) pvLength_[ply] = ply + 1;
      if (v > alpha) alpha = v;
      if (alpha >= beta) break;
    }
    if (nodes_ >= budget_ && budget_ != 0) {
      aborted_ = true;
      return 0;
    }
  }

  int stored = best;
  if (stored > kGoalScores) stored += ply;
  if (stored < -kGoalScores) stored -= ply;
  e.key = key;
  e.score = static_cast<std::int16_t>(stored);
  e.depth = static_cast<std::int8_t>(std::min(depth, 127));
  e.bound = best <= alphaIn ? kUpper : (best >= beta ? kLower : kExact);
  e.move = bestMove;
  return best;
}

bool ClassicExpertSearch::FindGoal(const LatticePosition& p, int ply, int limit) {
  const Side actor = p.Actor();
  goalPath_[ply] = p.Board.Fingerprint();
  // A kick may bring a board back; going round again finds nothing new.
  for (int k = 0; k < ply; ++k)
    if (goalPath_[k] == goalPath_[ply]) return false;
  // Where each action takes the ball: a goal at once, or the nearest the target tried first.
  std::array<int, kDirections> order{}, distance{};
  int n = 0;
  for (int d = 1; d <= kDirections; ++d) {
    if (ply == 0 && ((rootDirs_ >> d) & 1u) == 0) continue;
    const int length = p.Phase == TurnPhase::Kick ? p.Board.RayLength(d) : (p.Board.CanStep(d) ? 1 : 0);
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
    order[n++] = d;
  }
  std::array<int, kDirections> index{};
  for (int i = 0; i < n; ++i) index[i] = i;
  std::stable_sort(index.begin(), index.begin() + n,
                   [&distance](int x, int y) { return distance[x] < distance[y]; });
  for (int i = 0; i < n; ++i) {
    LatticePosition q = p;
    const int d = order[index[i]];
    PlayAction(q, d);
    if (q.Actor() != actor) continue;
    goalLine_[ply] = static_cast<std::uint8_t>(d);
    if (FindGoal(q, ply + 1, limit)) return true;
  }
  return false;
}

ExpertChoice ClassicExpertSearch::Choose(const LatticePosition& start, Side decider,
                                  std::uint16_t rootDirs) {
  ExpertChoice out;
  {
    std::array<std::uint8_t, kDirections> dirs{};
    pos_ = start;
    rootDirs_ = OrderActions(dirs, 0, rootDirs) > 0 ? rootDirs : 0x1FE;
  }
  // Made at the first search and kept: a game that never meets the Expert never holds it.
  if (table_ == nullptr) table_.reset(new Entry[std::size_t{1} << kTableBits]);
  std::memset(static_cast<void*>(table_.get()), 0, sizeof(Entry) << kTableBits);
  nodes_ = 0;
  const Side actor = start.Actor();
  std::array<std::uint8_t, kMaxPly> line{};
  int lineLength = 0;
  kickRun_[0] = 0;
  kickRun_[1] = 0;
  // A goal within the turn is taken whatever the search would see: the search follows runs
  // of kicks only so far, and a goal may lie at the end of a long one.
  goalNodes_ = 0;
  bool goal = false;
  for (int limit = 1; decider == actor && !goal && limit <= kGoalSearchActions; ++limit)
    goal = FindGoal(start, 0, limit);
  if (goal) {
    std::copy(goalLine_.begin(), goalLine_.begin() + goalLength_, line.begin());
    lineLength = goalLength_;
    out.Score = kWin - goalLength_;
  }
  for (int depth = 1; depth <= kMaxDepth && !goal; ++depth) {
    pos_ = start;
    hash_ = 0;
    aborted_ = false;
    // The first depth always completes: it alone finds every goal of this turn.
    budget_ = depth == 1 ? 0 : NodeBudget;
    int score;
    if (decider == actor) {
      score = Search(depth, -kInfinity, kInfinity, 0);
      if (aborted_) break;
      std::copy(pv_[0].begin(), pv_[0].begin() + pvLength_[0], line.begin());
      lineLength = pvLength_[0];
    } else {
      // The other side chooses for the actor: every action's exact score, the actor's worst.
      std::array<std::uint8_t, kDirections> dirs{};
      const int n = OrderActions(dirs, 0, rootDirs_);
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
          v = Search(depth, -kInfinity, kInfinity, 1);
        } else {
          v = -Search(depth - 1, -kInfinity, kInfinity, 1);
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
