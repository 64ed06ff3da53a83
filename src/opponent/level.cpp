#include "opponent/level.h"

#include <algorithm>
#include <array>

namespace corv {

namespace {

// Level 1 sees little and often plays another action than its best; each level above sees
// further and strays less often. The top level is the plain search at the largest budget that
// keeps a turn under 50 ms, judging its leaves by the ball's ways out too. Doubling the budget buys well under a level's step at the top, so
// each step gives up both budget and a wider share of strayed turns. Tuned on corvanta-ladder's
// games (docs/benchmarks.md).
constexpr std::array<LevelSettings, kLevelCount> kLevels = {{
    {5000, 390, 80},
    {11000, 370, 70},
    {18000, 335, 60},
    {33000, 295, 60},
    {85000, 245, 60},
    {210000, 170, 60},
    {440000, 95, 60},
    {2400000, 0, 0, ExpertSearch::Evaluation::Exits},
}};

// Scores this far from zero are goals the search has found (or a kick that surely scores).
constexpr int kGoalScore = ExpertSearch::kWin - 2000;

std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

bool Possible(const LatticePosition& p, int dir) {
  return p.Phase == TurnPhase::Kick ? p.Board.RayLength(dir) > 0 : p.Board.CanStep(dir);
}

}  // namespace

const LevelSettings& SettingsOfLevel(int level) {
  return kLevels[static_cast<std::size_t>(std::clamp(level, 1, kLevelCount) - 1)];
}

ExpertChoice ChooseAtLevel(ExpertSearch& search, int level, const LatticePosition& start,
                           std::uint16_t allowed) {
  return ChooseWithSettings(search, SettingsOfLevel(level), level, start, allowed);
}

ExpertChoice ChooseWithSettings(ExpertSearch& search, const LevelSettings& s, int level,
                                const LatticePosition& start, std::uint16_t allowed) {
  const Side actor = start.Actor();
  std::uint16_t dirs = 0;
  for (int d = 1; d <= kDirections; ++d)
    if (Possible(start, d) && ((allowed >> d) & 1u) != 0) dirs = static_cast<std::uint16_t>(dirs | (1u << d));
  // As the search does: when no allowed action is possible, any possible one is.
  if (dirs == 0)
    for (int d = 1; d <= kDirections; ++d)
      if (Possible(start, d)) dirs = static_cast<std::uint16_t>(dirs | (1u << d));
  const std::uint64_t draw = Mix(start.Board.Fingerprint() ^ Mix(static_cast<std::uint64_t>(level) << 8 |
                                                                   static_cast<std::uint64_t>(start.ToMove) << 6 |
                                                                   static_cast<std::uint64_t>(start.Phase) << 4 |
                                                                   static_cast<std::uint64_t>(start.StepsInTurn)));
  const int count = __builtin_popcount(dirs);
  search.Eval = s.Eval;
  if (static_cast<int>(draw % 1000) >= s.StrayPerMille || count <= 1) {
    search.NodeBudget = s.Nodes;
    return search.Choose(start, actor, allowed);
  }
  // A turn to stray: every first action searched on its own, and another one than the best
  // within the margin played, each as likely as the next; a goal within the turn is never let go.
  search.NodeBudget = std::max<std::uint64_t>(s.Nodes / static_cast<std::uint64_t>(count), 1);
  std::array<ExpertChoice, kDirections + 1> byDir{};
  int best = -ExpertSearch::kWin - 1, bestDir = 0;
  std::uint64_t nodes = 0;
  for (int d = 1; d <= kDirections; ++d) {
    if (((dirs >> d) & 1u) == 0) continue;
    byDir[d] = search.Choose(start, actor, static_cast<std::uint16_t>(1u << d));
    nodes += byDir[d].Nodes;
    if (byDir[d].Score > best) best = byDir[d].Score, bestDir = d;
  }
  ExpertChoice out = byDir[bestDir];
  if (best < kGoalScore) {
    std::array<int, kDirections> others{};
    int n = 0;
    for (int d = 1; d <= kDirections; ++d)
      if (((dirs >> d) & 1u) != 0 && d != bestDir && byDir[d].Score >= best - s.Margin) others[n++] = d;
    if (n > 0) out = byDir[others[(draw / 1000) % static_cast<std::uint64_t>(n)]];
  }
  out.Nodes = nodes;
  return out;
}

void LevelPlayer::PlanLine(const LatticePosition& start) {
  plan_ = Tuning ? ChooseWithSettings(Search, *Tuning, level_, start) : ChooseAtLevel(Search, level_, start);
  next_ = 0;
}

int LevelPlayer::ChooseKick(const LatticePosition& start, std::uint16_t allowed) {
  plan_ = Tuning ? ChooseWithSettings(Search, *Tuning, level_, start, allowed)
                 : ChooseAtLevel(Search, level_, start, allowed);
  next_ = plan_.StepCount;
  return plan_.KickDir;
}

}  // namespace corv
