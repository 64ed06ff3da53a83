#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "opponent/expert_choice.h"
#include "opponent/lattice.h"

namespace corv {

// The search the game's Expert mode (F4) plays with, as it always has: every match anybody
// recorded against the Expert replays through it, so it stays as it is. The stronger
// ExpertSearch drives the arena's players and the computer levels.
//
// Alpha-beta over whole turns: a node is one step or one kick, depth counts the changes of the
// acting side, so that every leaf is the start of a turn. Iterative deepening with a
// transposition table; bounded by a count of positions, never a clock, so the same position
// always gives the same choice. Its one allocation is the table, at the first search.
class ClassicExpertSearch {
 public:
  // Positions (steps and kicks played on the model) one choice may visit; the first depth is
  // always finished, so a goal this turn is never missed whatever the budget.
  static constexpr std::uint64_t kDefaultNodeBudget = 200000;
  static constexpr int kMaxDepth = 16;

  ClassicExpertSearch();
  ClassicExpertSearch(const ClassicExpertSearch& other);
  ClassicExpertSearch& operator=(const ClassicExpertSearch& other);

  // The best action for the side to act at `start`. With `decider` other than that side (a
  // person who must play the other side's kick), the action worst for the actor is chosen.
  // `rootDirs` limits the first action to the directions whose bit (1 << dir) is set; when none
  // of them is possible, every direction is allowed.
  ExpertChoice Choose(const LatticePosition& start, Side decider, std::uint16_t rootDirs = 0x1FE);

  std::uint64_t NodeBudget = kDefaultNodeBudget;

  // Scores: a goal is worth kWin less the number of actions before it.
  static constexpr int kWin = 30000;
  static constexpr int kMaxPly = 64;
  // The goal search's bounds: actions in one turn, and positions in all.
  static constexpr int kGoalSearchActions = 12;
  static constexpr std::uint64_t kGoalSearchNodes = 30000;

 private:
  struct Entry {
    std::uint64_t key;
    std::int16_t score;
    std::int8_t depth;
    std::uint8_t bound;  // kExact, kLower, kUpper
    std::uint8_t move;
  };
  static constexpr int kTableBits = 16;

  int Search(int depth, int alpha, int beta, int ply);
  // Looks for a goal within the actor's turn alone, kicks after kicks included, and leaves its
  // actions in goalLine_.
  bool FindGoal(const LatticePosition& p, int ply, int limit);
  int Evaluate() const;
  std::uint64_t Key() const;
  int OrderActions(std::array<std::uint8_t, kDirections>& dirs, std::uint8_t first,
                   std::uint16_t allowed) const;

  LatticePosition pos_;
  std::uint64_t hash_ = 0;  // the changes since the root
  std::uint64_t nodes_ = 0;
  std::uint64_t budget_ = 0;
  bool aborted_ = false;
  std::uint16_t rootDirs_ = 0x1FE;
  std::unique_ptr<Entry[]> table_;
  // The principal variation, triangular: pv_[ply] holds the best line from that ply on.
  std::array<std::array<std::uint8_t, kMaxPly>, kMaxPly> pv_{};
  std::array<int, kMaxPly> pvLength_{};
  // The keys of the positions on the way from the root.
  std::array<std::uint64_t, kMaxPly> path_{};
  // A goal of the actor's turn, and the positions the goal search may still visit.
  std::array<std::uint8_t, kMaxPly> goalLine_{};
  int goalLength_ = 0;
  std::uint64_t goalNodes_ = 0;
  std::array<std::uint64_t, kMaxPly> goalPath_{};
  // Kicks played in a row before the node, by ply.
  std::array<int, kMaxPly + 1> kickRun_{};
};

}  // namespace corv
