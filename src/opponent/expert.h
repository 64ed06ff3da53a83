#pragma once
#include <cstdint>

#include "opponent/expert_search.h"
#include "opponent/lattice.h"

namespace corv {

// The Expert level: it searches the lattice model read from the picture and plays what it chose
// through the game's own way for a person's clicks, so both sides obey the same rules. It keeps
// the line it planned for its turn until the game has played it.
class Expert {
 public:
  // Plans the line of the side to step at `start`.
  void PlanLine(const LatticePosition& start);
  // The kick for the kicker at `start` (a kick phase): a direction 1..8 whose bit is set in
  // `allowed` (1 << dir) if any is, otherwise the best of all.
  int ChooseKick(const LatticePosition& start, std::uint16_t allowed);
  // The next step of the planned line (a direction), or 0 when none is left.
  int NextStep();
  void DropPlan() { next_ = plan_.StepCount; }

  ExpertSearch Search;
  // What the last search chose, with its depth and positions, and the last line planned.
  const ExpertChoice& LastChoice() const { return plan_; }
  const ExpertChoice& LastLine() const { return line_; }

 private:
  ExpertChoice plan_, line_;
  int next_ = 0;
};

}  // namespace corv
