#include "opponent/expert.h"

#include <algorithm>

namespace corv {

ExpertChoice Expert::Plan(const LatticePosition& start, std::uint16_t allowed) {
  if (Planner != nullptr) return Planner->Plan(start, allowed, Search.NodeBudget);
  // A kick is a whole turn and gets a whole turn's budget.
  return Search.Choose(start, start.Actor(), allowed);
}

void Expert::PlanLine(const LatticePosition& start) {
  plan_ = Plan(start, 0x1FE);
  line_ = plan_;
  next_ = 0;
}

int Expert::ChooseKick(const LatticePosition& start, std::uint16_t allowed) {
  plan_ = Plan(start, allowed);
  next_ = plan_.StepCount;
  return plan_.KickDir;
}

int Expert::KickInRun(const LatticePosition& start) {
  if (kicks_ < kMaxKickRun) kickedFrom_[kicks_++] = start.Board.Fingerprint();
  const auto seen = kickedFrom_.begin(), seenEnd = kickedFrom_.begin() + kicks_;
  std::uint16_t allowed = 0;
  for (int d = 1; d <= kDirections; ++d) {
    LatticeBoard after = start.Board;
    after.Kick(d, after.RayLength(d));
    if (std::find(seen, seenEnd, after.Fingerprint()) == seenEnd)
      allowed = static_cast<std::uint16_t>(allowed | (1u << d));
  }
  return ChooseKick(start, allowed);
}

int Expert::NextStep() { return next_ < plan_.StepCount ? plan_.Steps[next_++] : 0; }

}  // namespace corv
