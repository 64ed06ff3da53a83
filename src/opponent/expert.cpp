#include "opponent/expert.h"

namespace corv {

void Expert::PlanLine(const LatticePosition& start) {
  plan_ = Search.Choose(start, start.Actor());
  line_ = plan_;
  next_ = 0;
}

int Expert::ChooseKick(const LatticePosition& start, std::uint16_t allowed) {
  // A kick has eight ways at most: an eighth of the turn's budget sees as far.
  const std::uint64_t budget = Search.NodeBudget;
  Search.NodeBudget = budget / 8;
  plan_ = Search.Choose(start, start.Actor(), allowed);
  Search.NodeBudget = budget;
  next_ = plan_.StepCount;
  return plan_.KickDir;
}

int Expert::NextStep() { return next_ < plan_.StepCount ? plan_.Steps[next_++] : 0; }

}  // namespace corv
