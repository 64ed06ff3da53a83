/*
 * Turns a search's choice into moves the game can fetch one at a time. PlanLine stores a line that
 * NextStep then hands out step by step, while a kick choice replaces that plan and leaves no
 * steps.
 */
#include "opponent/expert.h"

#include <algorithm>

namespace corv {

ExpertChoice StrongExpertPlanner::Plan(const LatticePosition& start, std::uint16_t allowed,
                                       std::uint64_t budget) {
  Search.NodeBudget = budget;
  return Search.Choose(start, start.Actor(), allowed);
}

ExpertChoice Expert::Plan(const LatticePosition& start, std::uint16_t allowed, bool kick) {
  if (Planner != nullptr) return Planner->Plan(start, allowed, Search.NodeBudget);
  if (!kick) return Search.Choose(start, start.Actor(), allowed);
  // A kick has eight ways at most: an eighth of the turn's budget sees as far.
  const std::uint64_t budget = Search.NodeBudget;
  Search.NodeBudget = budget / 8;
  const ExpertChoice chosen = Search.Choose(start, start.Actor(), allowed);
  // Later line plans read the same field, so the full budget must come back.
  Search.NodeBudget = budget;
  return chosen;
}

void Expert::PlanLine(const LatticePosition& start) {
  // 0x1FE sets bits 1 to 8, one per direction; bit 0 stays clear because directions start at 1.
  plan_ = Plan(start, 0x1FE, false);
  // Kept apart because a later kick overwrites plan_.
  line_ = plan_;
  next_ = 0;
}

int Expert::ChooseKick(const LatticePosition& start, std::uint16_t allowed) {
  plan_ = Plan(start, allowed, true);
  next_ = plan_.StepCount;
  return plan_.KickDir;
}

int Expert::KickInRun(const LatticePosition& start) { return ChooseKick(start, KicksOpenInRun(start)); }

std::uint16_t Expert::KicksOpenInRun(const LatticePosition& start) {
  // Noted before the comparison below, so a kick leading straight back to this board is barred
  // too. Once 64 are held, further boards are still compared but not remembered.
  if (kicks_ < kMaxKickRun) kickedFrom_[kicks_++] = start.Board.Fingerprint();
  const auto seen = kickedFrom_.begin(), seenEnd = kickedFrom_.begin() + kicks_;
  std::uint16_t allowed = 0;
  for (int d = 1; d <= kDirections; ++d) {
    LatticeBoard after = start.Board;
    after.Kick(d, after.RayLength(d));
    if (std::find(seen, seenEnd, after.Fingerprint()) == seenEnd)
      allowed = static_cast<std::uint16_t>(allowed | (1u << d));
  }
  return allowed;
}

int Expert::NextStep() { return next_ < plan_.StepCount ? plan_.Steps[next_++] : 0; }

}  // namespace corv
