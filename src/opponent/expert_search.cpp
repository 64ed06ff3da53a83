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

int RowsOffMouth(int row) {
  return row < kMouthFirstRow ? kMouthFirstRow - row : (row > kMouthLastRow ? row - kMouthLastRow : 0);
}

// The rows a step or kick from `row` may change.
struct RowSpan {
  int first, last;
};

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

std::uint64_t ExpertSearch::ChangeKey(const ActionUndo& undo) {
  std::uint64_t h = 0;
  for (int k = 0; k < undo.Count; ++k) {
    if ((undo.Was[k] & 3u) != 0) h ^= kKeys.point[undo.Row[k]][undo.Col[k]];
    if ((undo.Was[k] & 4u) != 0) h ^= kKeys.cell[undo.CellRow[k]][undo.CellCol[k]];
  }
  return h;
}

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

std::uint64_t ExpertSearch::Key() const {
  const LatticePosition& p = pos_;
  return hash_ ^ kKeys.ball[p.Board.BallRow][p.Board.BallCol] ^
         kKeys.turn[16u * static_cast<unsigned>(p.ToMove) + 4u * static_cast<unsigned>(p.Phase) +
                    static_cast<unsigned>(p.StepsInTurn)];
}

int ExpertSearch::Evaluate() const {
  const LatticePosition& p = pos_;
  const LatticeBoard& b = p.Board;
  const Side actor = p.Actor();
  const int c = b.BallCol, r = b.BallRow;
  const int toTarget = std::abs(c - TargetCol(actor));
  const int toOwn = std::abs(c - OwnGoalCol(actor));
  int score = kColumnWorth * (toOwn - toTarget) - kRowWorth * RowsOffMouth(r) * (toTarget < toOwn ? 1 : -1);
  if (Eval == Evaluation::GoalDistance) score += distance_->Worth(actor, c, r);
  if (Eval == Evaluation::Exits && p.Phase == TurnPhase::Steps) score += ExitsWorth(b);
  if (p.Phase == TurnPhase::Kick) {
    score += kKickWorth;
    for (int d = 1; d <= kDirections; ++d) {
      const int n = rays_->Length(d, c, r);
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

int ExpertSearch::OrderActions(std::array<std::uint8_t, kDirections>& dirs, std::uint8_t first,
                               std::uint16_t allowed) const {
  const LatticePosition& p = pos_;
  const auto& order = p.Actor() == Side::Aqua ? kTowardsRight : kTowardsLeft;
  auto possible = [this, &p](int d) {
    return p.Phase == TurnPhase::Kick ? rays_->Length(d, p.Board.BallCol, p.Board.BallRow) > 0 : p.Board.CanStep(d);
  };
  int n = 0;
  // The table's move may come from another position with the same key: it is checked too.
  if (first != 0 && ((allowed >> first) & 1u) != 0 && possible(first)) dirs[n++] = first;
  const int firstRest = n;
  for (std::uint8_t d : order)
    if (d != first && ((allowed >> d) & 1u) != 0 && possible(d)) dirs[n++] = d;
  // The rest by how often each cut the search off from this point, ties in the order above.
  const auto& cuts = (*history_)[p.Actor() == Side::Aqua][p.Phase == TurnPhase::Kick][p.Board.BallRow][p.Board.BallCol];
  for (int i = firstRest + 1; i < n; ++i) {
    const std::uint8_t d = dirs[i];
    int j = i;
    for (; j > firstRest && cuts[dirs[j - 1]] < cuts[d]; --j) dirs[j] = dirs[j - 1];
    dirs[j] = d;
  }
  return n;
}

int ExpertSearch::Search(int depth, int alpha, int beta, int ply) {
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
  Entry* bucket = &table_[key & ((std::uint64_t{1} << kTableBits) - 2)];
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

  std::array<std::uint8_t, kDirections> dirs{};
  const int n = OrderActions(dirs, first, ply == 0 ? rootDirs_ : 0x1FE);
  if (n == 0) return Evaluate();

  const Side actor = p.Actor();
  const int alphaIn = alpha;
  int best = -kInfinity;
  std::uint8_t bestMove = 0;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t d = dirs[i];
    const TurnPhase phase = pos_.Phase;
    const std::uint64_t savedHash = hash_;
    ++nodes_;
    ActionUndo undo;
    const ActionResult result = MakeAction(pos_, d, rays_->Length(d, pos_.Board.BallCol, pos_.Board.BallRow), undo);
    hash_ ^= ChangeKey(undo);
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
    UnmakeAction(pos_, undo);
    hash_ = savedHash;
    if (aborted_) return 0;
    if (ply == 0) ++rootDone_;
    if (v > best) {
      best = v;
      bestMove = d;
      pv_[ply][ply] = d;
      for (int k = ply + 1; k < pvLength_[ply + 1]; ++k) pv_[ply][k] = pv_[ply + 1][k];
      pvLength_[ply] = std::max(pvLength_[ply + 1], ply + 1);
      if (result != ActionResult::Play) pvLength_[ply] = ply + 1;
      if (ply == 0) rootBest_ = v;
      if (v > alpha) alpha = v;
      if (alpha >= beta) {
        (*history_)[actor == Side::Aqua][phase == TurnPhase::Kick][pos_.Board.BallRow][pos_.Board.BallCol][d] +=
            static_cast<std::uint32_t>(1 + depth * depth);
        break;
      }
    }
    if (nodes_ >= budget_ && budget_ != 0) {
      aborted_ = true;
      return 0;
    }
  }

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

bool ExpertSearch::FindGoal(const LatticePosition& p, int ply, int limit) {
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
  std::memset(static_cast<void*>(history_.get()), 0, sizeof(History));
  {
    std::array<std::uint8_t, kDirections> dirs{};
    pos_ = start;
    rootDirs_ = OrderActions(dirs, 0, rootDirs) > 0 ? rootDirs : 0x1FE;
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
  bool goal = false;
  for (int limit = 1; decider == actor && !goal && limit <= kGoalSearchActions; ++limit)
    goal = FindGoal(start, 0, limit);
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
    budget_ = depth == 1 ? 0 : NodeBudget;
    int score;
    if (decider == actor) {
      rootDone_ = 0;
      score = Search(depth, -kInfinity, kInfinity, 0);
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
