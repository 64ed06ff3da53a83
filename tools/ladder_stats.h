#pragma once
// The ladder's share of goals and its interval, over independent samples.
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace corv {

// Elo difference of a score share p.
inline double EloOfShare(double p) {
  p = std::clamp(p, 1e-4, 1 - 1e-4);
  return -400.0 * std::log10(1.0 / p - 1.0);
}

struct ShareEstimate {
  double Share = 0;  // B's goals over all goals
  double Low = 0, High = 0;  // 95 % interval of the share
  int Samples = 0;
};

// B's share of the goals, from samples of (A's goals, B's goals), each sample one colour-swapped
// pair of matches. The goals of one match hang together (a side that is ahead keeps scoring), so
// the interval comes from how much the samples' shares spread, not from the count of goals: the
// ratio estimate's standard error over the samples, and 1.96 of it either side.
inline ShareEstimate EstimateShare(const std::vector<std::pair<int, int>>& samples) {
  ShareEstimate e;
  double a = 0, b = 0;
  for (const auto& [ga, gb] : samples)
    if (ga + gb > 0) a += ga, b += gb, ++e.Samples;
  if (e.Samples == 0) return e;
  e.Share = b / (a + b);
  if (e.Samples < 2) return e.Low = 0, e.High = 1, e;
  const double meanGoals = (a + b) / e.Samples;
  double sq = 0;
  for (const auto& [ga, gb] : samples) {
    if (ga + gb == 0) continue;
    const double r = gb - e.Share * (ga + gb);
    sq += r * r;
  }
  const double se = std::sqrt(sq / (e.Samples - 1) / e.Samples) / meanGoals;
  e.Low = std::max(0.0, e.Share - 1.96 * se);
  e.High = std::min(1.0, e.Share + 1.96 * se);
  return e;
}

}  // namespace corv
