#include "opponent/expert.h"

namespace corv {

void Expert::PlanLine(const LatticePosition& start) {
  plan_ = Search.Choose(start, start.Actor());
  next_ = 0;
}

int Expert::ChooseKick(const LatticePosition& start, std::uint16_t allowed) {
  plan_ = Search.Choose(start, start.Actor(), allowed);
  next_ = plan_.StepCount;
  return plan_.KickDir;
}

int Expert::NextStep() { return next_ < plan_.StepCount ? plan_.Steps[next_++] : 0; }

}  // namespace corv
