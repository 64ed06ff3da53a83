#pragma once
#include <array>
#include <cstdint>

#include "opponent/classic_expert_search.h"
#include "opponent/expert_choice.h"
#include "opponent/expert_search.h"
#include "opponent/lattice.h"

namespace corv {

// Plans for an Expert in place of its own search: the arena's players of the stronger search.
// A game never sets one.
class ExpertPlanner {
 public:
  virtual ~ExpertPlanner() = default;
  // The choice for the side to act at `start` (a line, or a kick among `allowed`), within
  // `budget` positions (the whole turn's, for a kick as for a line).
  virtual ExpertChoice Plan(const LatticePosition& start, std::uint16_t allowed, std::uint64_t budget) = 0;
};

// The stronger search as an Expert's planner, for the arena's players: a kick is a whole turn
// and gets a whole turn's budget.
class StrongExpertPlanner : public ExpertPlanner {
 public:
  ExpertChoice Plan(const LatticePosition& start, std::uint16_t allowed, std::uint64_t budget) override;

  ExpertSearch Search;
};

// The Expert level: it searches the lattice model read from the picture and plays what it chose
// through the game's own way for a person's clicks, so both sides obey the same rules. It keeps
// the line it planned for its turn until the game has played it. Its own search is the Expert
// mode's as it always played, kicks with an eighth of the turn's budget included.
class Expert {
 public:
  // Plans the line of the side to step at `start`.
  void PlanLine(const LatticePosition& start);
  // The kick for the kicker at `start` (a kick phase): a direction 1..8 whose bit is set in
  // `allowed` (1 << dir) if any is, otherwise the best of all.
  int ChooseKick(const LatticePosition& start, std::uint16_t allowed);
  // A run of kicks starts: no board of it has been kicked from yet.
  void StartKickRun() { kicks_ = 0; }
  // The kick at `start` within the run: none that brings back a board the run has kicked from
  // (a kick over points already used can), so that a run cannot go round in a circle.
  int KickInRun(const LatticePosition& start);
  // The same run's bookkeeping for another chooser (a computer level): notes `start` and
  // answers the directions (1 << dir) whose kick brings back no board of the run.
  std::uint16_t KicksOpenInRun(const LatticePosition& start);
  // The next step of the planned line (a direction), or 0 when none is left.
  int NextStep();
  void DropPlan() { next_ = plan_.StepCount; }

  ClassicExpertSearch Search;
  ExpertPlanner* Planner = nullptr;
  // What the last search chose, with its depth and positions, and the last line planned.
  const ExpertChoice& LastChoice() const { return plan_; }
  const ExpertChoice& LastLine() const { return line_; }

  // The longest run of kicks remembered; the game's turns never come near it.
  static constexpr int kMaxKickRun = 64;

 private:
  ExpertChoice Plan(const LatticePosition& start, std::uint16_t allowed, bool kick);

  ExpertChoice plan_, line_;
  int next_ = 0;
  std::array<std::uint64_t, kMaxKickRun> kickedFrom_{};
  int kicks_ = 0;
};

}  // namespace corv
