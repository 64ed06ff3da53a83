#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "opponent/ball_exits.h"
#include "opponent/expert_choice.h"
#include "opponent/goal_distance.h"
#include "opponent/lattice.h"

namespace corv {

// Alpha-beta over whole turns: a node is one step or one kick, depth counts the changes of the
// acting side, so that every leaf is the start of a turn. Iterative deepening with a
// transposition table; bounded by a count of positions, never a clock, so the same position
// always gives the same choice. Its one allocation is the table, at the first search.
// The stronger of the two searches: the arena's players and the computer levels play with it;
// the game's Expert mode keeps ClassicExpertSearch, so that its recorded matches replay.
class ExpertSearch {
 public:
  // Positions (steps and kicks played on the model) one choice may visit; the first depth is
  // always finished, so a goal this turn is never missed whatever the budget. The default
  // keeps a turn's median think time well under 50 ms (docs/benchmarks.md).
  static constexpr std::uint64_t kDefaultNodeBudget = 1200000;
  static constexpr int kMaxDepth = 16;

  ExpertSearch();
  ExpertSearch(const ExpertSearch& other);
  ExpertSearch& operator=(const ExpertSearch& other);

  // The best action for the side to act at `start`. With `decider` other than that side (a
  // person who must play the other side's kick), the action worst for the actor is chosen.
  // `rootDirs` limits the first action to the directions whose bit (1 << dir) is set; when none
  // of them is possible, every direction is allowed.
  ExpertChoice Choose(const LatticePosition& start, Side decider, std::uint16_t rootDirs = 0x1FE);

  std::uint64_t NodeBudget = kDefaultNodeBudget;

  // How a leaf is judged. Columns: the ball's column and its rows off the mouth. GoalDistance:
  // columns, and the detours over free points to each goal, worked out at the root (its map).
  // Exits: columns, and the ball's ways out for the side to step (ExitsWorth).
  enum class Evaluation : std::uint8_t { Columns, GoalDistance, Exits };
  Evaluation Eval = Evaluation::Columns;
  // The deepest search a choice may make (in turns), for measuring what each depth is worth.
  int DepthLimit = kMaxDepth;

  // The key of what an action changed (the points it used, the cells it closed), to be
  // combined by exclusive or with the key before it; and the key of all that changed from
  // `root` to `p`, worked out afresh. A search keeps the first, the two always agree.
  static std::uint64_t ChangeKey(const ActionUndo& undo);
  static std::uint64_t ChangesKey(const LatticeBoard& root, const LatticeBoard& p);

  // Scores: a goal is worth kWin less the number of actions before it.
  static constexpr int kWin = 30000;
  static constexpr int kMaxPly = 64;
  // The goal search's bounds: actions in one turn, and positions in all.
  static constexpr int kGoalSearchActions = 12;
  static constexpr std::uint64_t kGoalSearchNodes = 30000;

 private:
  // Eight bytes: the key's upper half (its lower bits chose the bucket), the score, the depth
  // with the choice that stored it (older ones are empty), the bound and the move.
  struct Entry {
    std::uint32_t check;
    std::int16_t score;
    std::uint8_t depthAge;   // depth in bits 0..4, age in bits 5..7
    std::uint8_t boundMove;  // bound in bits 0..1 (kExact, kLower, kUpper), move in bits 2..5
    int Depth() const { return depthAge & 31; }
    int Age() const { return depthAge >> 5; }
    int Bound() const { return boundMove & 3; }
    std::uint8_t Move() const { return static_cast<std::uint8_t>(boundMove >> 2); }
  };
  // Buckets of two: one keeps the deepest result, the other the latest.
  static constexpr int kTableBits = 17;

  // `at`: the node's turn and ball (At); pos_ holds its rows.
  // kInner: called from a node's loop, which has already evaluated the leaves.
  template <bool kInner>
  int Search(int depth, int alpha, int beta, int ply, unsigned at);
  template <bool kKick, bool kLastStep>
  bool Children(const std::array<std::uint8_t, kDirections>& dirs, int n, int depth, int& alpha, int beta, int ply,
                unsigned turn, int col, int row, int& best, std::uint8_t& bestMove);
  // Looks for a goal within the actor's turn alone, kicks after kicks included, and leaves its
  // actions in goalLine_.
  // It plays on goalPos_; `cleared` counts the bits its actions cleared on the way.
  bool FindGoal(int ply, int limit, int cleared);
  // Both for the side to act (aqua or not), the phase (kick or not) and the ball's point given,
  // on pos_'s rows.
  int Evaluate(bool aqua, bool kick, int col, int row) const;
  // The possible actions among `allowed`, in the order they are tried (without the table's move).
  int OrderActions(std::array<std::uint8_t, kDirections>& dirs, std::uint16_t allowed, bool aqua, bool kick,
                   int col, int row) const;

  LatticePosition pos_;
  std::unique_ptr<RayTable> rays_;
  std::unique_ptr<GoalDistance> distance_;
  std::uint64_t hash_ = 0;  // the changes since the root
  std::uint64_t nodes_ = 0;
  std::uint64_t budget_ = 0;  // the positions this depth may reach (no limit: the most there is)
  bool aborted_ = false;
  std::uint16_t rootDirs_ = 0x1FE;
  std::unique_ptr<Entry[]> table_;
  std::uint8_t age_ = 0;
  // Cut-offs by side, phase, ball point and action (the history of this choice's search), and
  // at each point the eight directions in the order they are tried there: most cut-offs first,
  // ties in the side's own order. The order is kept as the counts grow, so that ordering a
  // node's actions only picks the possible ones out of it.
  template <typename T>
  using ByPoint = std::array<std::array<std::array<std::array<T, kLatticeCols>, kLatticeRows>, 2>, 2>;
  struct History {
    ByPoint<std::array<std::uint32_t, kDirections + 1>> cuts;
    ByPoint<std::array<std::uint8_t, kDirections>> order;
  };
  void CountCut(bool aqua, bool kick, int col, int row, std::uint8_t dir, std::uint32_t weight);
  std::unique_ptr<History> history_;
  // The root's actions searched to the end in the running depth, and the best of them.
  int rootDone_ = 0;
  int rootBest_ = 0;
  // The principal variation, triangular: pv_[ply] holds the best line from that ply on.
  std::array<std::array<std::uint8_t, kMaxPly>, kMaxPly> pv_{};
  std::array<int, kMaxPly> pvLength_{};
  // The keys of the positions on the way from the root.
  std::array<std::uint64_t, kMaxPly> path_{};
  // A goal of the actor's turn, and the positions the goal search may still visit.
  std::array<std::uint8_t, kMaxPly> goalLine_{};
  int goalLength_ = 0;
  std::uint64_t goalNodes_ = 0;
  LatticePosition goalPos_;
  // The boards on the goal search's way: bits cleared since its start, and the ball's point.
  std::array<int, kMaxPly> goalCleared_{}, goalBall_{};
  // Kicks played in a row before the node, by ply.
  std::array<int, kMaxPly + 1> kickRun_{};
};

}  // namespace corv
