#include <cstdlib>

#include "opponent/opponent.h"

namespace corv {

namespace {

// Penalties of a line that reaches the left goal line (the computer's own goal) on its first,
// second or third step. The first is kept as the search has always scored it.
constexpr std::int32_t kOwnGoalOnStep1 = 373;
constexpr std::int32_t kOwnGoalOnStep2 = 272;
constexpr std::int32_t kOwnGoalOnStep3 = 171;
// Penalties from this value on mean an own goal.
constexpr std::int32_t kOwnGoalPenalty = 150;
// The penalty of a line after which the lime side has a safe reply.
constexpr std::int32_t kUnsafePenalty = 70;

}  // namespace

void Opponent::PlayTurn(Pitch p) {
  MatchState& m = p.match;
  ++m.TurnCount;
  ++m.MoveTally;
  // The turn starts where the ball is, which after an early stop or a free kick is no longer
  // where the last full turn ended.
  m.MarkerX = m.FromX;
  m.MarkerY = m.FromY;
  SearchResults& out = Results;
  out.AnyFirstStep = false;
  Scratch.BookCount = 0;
  out.ThirdStepSeen = false;
  TakeSnapshot(p.picture, m.MarkerX, m.MarkerY);
  m.ComputerOutcome = ComputerOutcome::NoGoal;
  Scratch.BestScore = -120;
  Scratch.BestRowSum = 0;
  out.Best = {};
  out.Opening = {};
  out.OpeningMade = false;
  out.FallbackSeen = false;
  out.LastFirstDir = out.LastSecondStepFirstDir = 0;

  SearchLines(m);

  if (out.OpeningMade) out.Best = out.Opening;
  if (out.Best[0] == 0 && out.ThirdStepSeen && out.FallbackSeen) out.Best = out.Fallback;
  if (!out.AnyFirstStep) return;
  PlayLine(p);
}

LineDirs Opponent::TrialLine() const {
  const std::array<TrialStep, 3>& t = Scratch.Trial;
  return {t[0].Dir, t[1].Dir, t[2].Dir};
}

bool Opponent::ReachesLeftGoal(int col) const {
  return Inputs.LeftGoalColumn != kNoGoalColumn && col == Inputs.LeftGoalColumn;
}

// Step `level` (0 to 2) of the line under trial, from window point (col, row): where it leads
// when the board allows it, otherwise the line stays at (col, row).
bool Opponent::TryStep(int level, int col, int row, int dir) {
  TrialStep& s = Scratch.Trial[level];
  s.Dir = static_cast<std::uint8_t>(dir);
  const bool possible = Scratch.Board.Can(col, row, dir);
  if (possible) {
    s.Col = static_cast<std::int8_t>(col + kStepCol[dir]);
    s.Row = static_cast<std::int8_t>(row + kStepRow[dir]);
    s.DX = kStepDX[dir];
    s.DY = kStepDY[dir];
  } else {
    s.Col = static_cast<std::int8_t>(col);
    s.Row = static_cast<std::int8_t>(row);
  }
  return possible;
}

// Tries the lines in search order on the bit board, taking each step and taking it back
// afterwards; every register is written as a search with whole-grid copies would write it.
void Opponent::SearchLines(MatchState& m) {
  SearchScratch& w = Scratch;
  SearchResults& out = Results;
  TrialStep &s1 = w.Trial[0], &s2 = w.Trial[1], &s3 = w.Trial[2];
  w.Board.Load(Inputs.BaseGrid);
  for (int d1 = 1; d1 <= 8; ++d1) {
    m.ComputerTurnComplete = true;
    const bool step1 = TryStep(0, 8, 8, d1);
    if (step1) {
      out.AnyFirstStep = true;
      out.LastFirstDir = s1.Dir;
    }
    if (ReachesLeftGoal(s1.Col)) {
      w.ScorePenalty = kOwnGoalOnStep1;
      ScoreLine(m);
      continue;
    }
    w.ScorePenalty = 0;
    if (!step1) continue;
    w.Board.Take(8, 8, d1);
    for (int d2 = 1; d2 <= 8; ++d2) {
      const bool step2 = TryStep(1, s1.Col, s1.Row, d2);
      if (step2) out.LastSecondStepFirstDir = s1.Dir;
      w.ScorePenalty = ReachesLeftGoal(s2.Col) ? kOwnGoalOnStep2 : 0;
      if (!step2) continue;
      w.Board.Take(s1.Col, s1.Row, d2);
      for (int d3 = 1; d3 <= 8; ++d3) {
        const bool step3 = TryStep(2, s2.Col, s2.Row, d3);
        if (step3) out.ThirdStepSeen = true;
        if (w.ScorePenalty != kOwnGoalOnStep2)
          w.ScorePenalty = ReachesLeftGoal(s3.Col) ? kOwnGoalOnStep3 : 0;
        if (!step3 && w.ScorePenalty < kOwnGoalPenalty) continue;
        if (step3) w.Board.Take(s2.Col, s2.Row, d3);
        const bool chosen = JudgeLine(m, step3);
        if (step3) w.Board.Undo(s2.Col, s2.Row, d3);
        if (chosen) return;  // the board is reloaded before it is used again
      }
      w.Board.Undo(s1.Col, s1.Row, d2);
    }
    w.Board.Undo(8, 8, d1);
  }
}

// The end of one line: true when it ends the search.
bool Opponent::JudgeLine(MatchState& m, bool step3) {
  SearchScratch& w = Scratch;
  const TrialStep& end = w.Trial[2];
  if (!w.Board.FreeNeighbour(end.Col, end.Row)) {
    // The line leaves the lime side blocked: the computer will have a free kick.
    m.ComputerTurnComplete = false;
    Results.Best = TrialLine();
    return true;
  }
  w.Reply = w.Board.Reply(end.Col, end.Row, Inputs.LeftGoalColumn, kReplyStartDX, ReplyStepTests);
  if (!w.Reply.Has3 || !w.Reply.Has2) {
    Results.Best = TrialLine();
    return true;
  }
  if (!w.Reply.Safe && m.MoveTally != 1 && w.ScorePenalty < kOwnGoalPenalty)
    w.ScorePenalty = kUnsafePenalty;
  if (!step3) return false;
  if (w.Reply.Safe) {
    ++w.BookCount;
    if (OpeningRule(m)) return true;
  }
  ScoreLine(m);
  return false;
}

// In the computer's first turn of a rally the N-th safe line is played, N from the score, so
// that openings vary from rally to rally.
bool Opponent::OpeningRule(const MatchState& m) {
  const int book = Scratch.BookCount;
  const bool first = m.TurnCount == 1 && m.LimeGoals + m.KickoffGiven == book && m.LimeGoals < 26;
  const bool second = m.TurnCount == 2 && book == m.AquaGoals + 1 && m.AquaGoals < 26;
  if (!first && !second) return false;
  Results.Opening = TrialLine();
  Results.OpeningMade = true;
  return true;
}

void Opponent::ScoreLine(const MatchState& m) {
  SearchScratch& w = Scratch;
  SearchResults& out = Results;
  const std::array<TrialStep, 3>& t = w.Trial;
  std::int32_t score = t[0].DX + t[1].DX + t[2].DX - w.ScorePenalty;
  if (m.Mode == GameMode::Advanced) score += w.Reply.MinDX;
  const std::int8_t rowSum = static_cast<std::int8_t>(t[0].DY + t[1].DY + t[2].DY);
  // Equal scores go to the line that ends nearer the middle row, then to the earlier one.
  const auto better = [&m, score, rowSum](std::int32_t best, std::int8_t bestRow) {
    return score > best ||
           (score == best && std::abs(m.FromY + rowSum) < std::abs(m.FromY + bestRow));
  };
  if (!out.FallbackSeen || better(w.FallbackScore, w.FallbackRowSum)) {
    out.Fallback = TrialLine();
    w.FallbackScore = score;
    w.FallbackRowSum = rowSum;
    out.FallbackSeen = true;
  }
  if (!better(w.BestScore, w.BestRowSum)) return;
  out.Best = TrialLine();
  w.BestScore = score;
  w.BestRowSum = rowSum;
  // In the computer's very first turn every later scored line replaces the best one.
  if (m.MoveTally == 1) {
    w.BestScore = -430;
    w.BestRowSum = 0;
  }
}

}  // namespace corv
