#pragma once
#include <cstdint>

#include "opponent/expert_search.h"
#include "opponent/lattice.h"

namespace corv {

// What makes one level of the computer: the positions a choice may visit, how often in a
// thousand choices it strays from the best first action, and how far below the best an action
// it strays to may score.
struct LevelSettings {
  std::uint64_t Nodes;
  int StrayPerMille;
  int Margin;
  ExpertSearch::Evaluation Eval = ExpertSearch::Evaluation::Columns;
};

// The settings of level 1..kLevelCount (others are clamped into that range).
const LevelSettings& SettingsOfLevel(int level);

// The level's choice for the side to act at `start`, its first action limited to `allowed` as
// ExpertSearch::Choose limits it. Below the top level, in some turns every possible first action
// is searched on its own and another than the best, within the level's margin, is played; which
// turns and which action come from a number drawn from the position and the level alone: the
// same position always gets the same choice, so a match replays exactly. A goal within the turn
// is always taken.
ExpertChoice ChooseAtLevel(ExpertSearch& search, int level, const LatticePosition& start,
                           std::uint16_t allowed = 0x1FE);
// The same with settings of its own, for tuning the levels; `level` only seeds the draw.
ExpertChoice ChooseWithSettings(ExpertSearch& search, const LevelSettings& settings, int level,
                                const LatticePosition& start, std::uint16_t allowed = 0x1FE);

// A level as the game plays it: like the Expert, it keeps the line it planned for its turn
// until the game has played it.
class LevelPlayer {
 public:
  void SetLevel(int level) { level_ = level; }
  // Settings other than the level's own (for tuning); null: the level's.
  const LevelSettings* Tuning = nullptr;
  int Level() const { return level_; }
  void PlanLine(const LatticePosition& start);
  // A kick direction 1..8, preferring those whose bit is set in `allowed`.
  int ChooseKick(const LatticePosition& start, std::uint16_t allowed);
  int NextStep() { return next_ < plan_.StepCount ? plan_.Steps[next_++] : 0; }
  void DropPlan() { next_ = plan_.StepCount; }
  const ExpertChoice& LastChoice() const { return plan_; }

  ExpertSearch Search;

 private:
  int level_ = kLevelCount;
  ExpertChoice plan_;
  int next_ = 0;
};

}  // namespace corv
