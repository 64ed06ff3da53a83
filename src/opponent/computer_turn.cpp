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
  m.MoveTally += 1.0;
  // The turn starts where the ball is, which after an early stop or a free kick is no longer
  // where the last full turn ended.
  m.MarkerX = m.FromX;
  m.MarkerY = m.FromY;
  AnyFirstStep = 0;
  BookCount = 0;
  ThirdStepSeen = 0;
  TakeSnapshot(p.picture, m.MarkerX, m.MarkerY);
  m.ComputerOutcome = 0;
  BestScore = -120;
  BestRowSum = 0;
  Best = {};
  Opening = {};
  OpeningMade = 0;
  FallbackSeen = 0;
  LastFirstDir = LastSecondStepFirstDir = 0;

  SearchLines(m);

  if (OpeningMade == 1) Best = Opening;
  if (Best[0] == 0 && ThirdStepSeen == 1 && FallbackSeen == 1) Best = Fallback;
  if (AnyFirstStep == 0) return;
  PlayLine(p);
}

void Opponent::ChooseLineUnderTrial() { Best = {Trial[0].Dir, Trial[1].Dir, Trial[2].Dir}; }

bool Opponent::ReachesLeftGoal(int col) const {
  return LeftGoalColumn != kNoGoalColumn && col == LeftGoalColumn;
}

// Step `level` (0 to 2) of the line under trial, from window point (col, row): where it leads
// when the board allows it, otherwise the line stays at (col, row).
bool Opponent::TryStep(int level, int col, int row, int dir) {
  TrialStep& s = Trial[level];
  s.Dir = static_cast<std::uint8_t>(dir);
  const bool possible = Board.Can(col, row, dir);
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
  TrialStep &s1 = Trial[0], &s2 = Trial[1], &s3 = Trial[2];
  Board.Load(BaseGrid);
  for (int d1 = 1; d1 <= 8; ++d1) {
    m.ComputerTurnComplete = 1;
    const bool step1 = TryStep(0, 8, 8, d1);
    if (step1) {
      AnyFirstStep = 1;
      LastFirstDir = s1.Dir;
    }
    if (ReachesLeftGoal(s1.Col)) {
      ScorePenalty = kOwnGoalOnStep1;
      ScoreLine(m);
      continue;
    }
    ScorePenalty = 0;
    if (!step1) continue;
    Board.Take(8, 8, d1);
    for (int d2 = 1; d2 <= 8; ++d2) {
      const bool step2 = TryStep(1, s1.Col, s1.Row, d2);
      if (step2) LastSecondStepFirstDir = s1.Dir;
      ScorePenalty = ReachesLeftGoal(s2.Col) ? kOwnGoalOnStep2 : 0;
      if (!step2) continue;
      Board.Take(s1.Col, s1.Row, d2);
      for (int d3 = 1; d3 <= 8; ++d3) {
        const bool step3 = TryStep(2, s2.Col, s2.Row, d3);
        if (step3) ThirdStepSeen = 1;
        if (ScorePenalty != kOwnGoalOnStep2) ScorePenalty = ReachesLeftGoal(s3.Col) ? kOwnGoalOnStep3 : 0;
        if (!step3 && ScorePenalty < kOwnGoalPenalty) continue;
        if (step3) Board.Take(s2.Col, s2.Row, d3);
        const bool chosen = JudgeLine(m, step3);
        if (step3) Board.Undo(s2.Col, s2.Row, d3);
        if (chosen) return;  // the board is reloaded before it is used again
      }
      Board.Undo(s1.Col, s1.Row, d2);
    }
    Board.Undo(8, 8, d1);
  }
}

// The end of one line: true when it ends the search.
bool Opponent::JudgeLine(MatchState& m, bool step3) {
  const TrialStep& end = Trial[2];
  if (!Board.FreeNeighbour(end.Col, end.Row)) {
    // The line leaves the lime side blocked: the computer will have a free kick.
    m.ComputerTurnComplete = 0;
    ChooseLineUnderTrial();
    return true;
  }
  Reply = Board.Reply(end.Col, end.Row, LeftGoalColumn, kReplyStartDX, ReplyStepTests);
  if (Reply.Has3 == 0 || Reply.Has2 == 0) {
    ChooseLineUnderTrial();
    return true;
  }
  if (Reply.Safe == 0 && m.MoveTally != 1.0 && ScorePenalty < kOwnGoalPenalty) ScorePenalty = kUnsafePenalty;
  if (!step3) return false;
  if (Reply.Safe == 1) {
    ++BookCount;
    if (OpeningRule(m)) return true;
  }
  ScoreLine(m);
  return false;
}

// In the computer's first turn of a rally the N-th safe line is played, N from the score, so
// that openings vary from rally to rally.
bool Opponent::OpeningRule(const MatchState& m) {
  const bool first = m.TurnCount == 1 && m.LimeGoals + m.KickoffGiven == BookCount && m.LimeGoals < 26;
  const bool second = m.TurnCount == 2 && BookCount == m.AquaGoals + 1 && m.AquaGoals < 26;
  if (!first && !second) return false;
  Opening = {Trial[0].Dir, Trial[1].Dir, Trial[2].Dir};
  OpeningMade = 1;
  return true;
}

void Opponent::ScoreLine(const MatchState& m) {
  std::int32_t score = Trial[0].DX + Trial[1].DX + Trial[2].DX - ScorePenalty;
  if (m.Mode == GameMode::Advanced) score += Reply.MinDX;
  const std::int8_t rowSum = static_cast<std::int8_t>(Trial[0].DY + Trial[1].DY + Trial[2].DY);
  // Equal scores go to the line that ends nearer the middle row, then to the earlier one.
  const auto better = [&m, score, rowSum](std::int32_t best, std::int8_t bestRow) {
    return score > best ||
           (score == best && std::abs(m.FromY + rowSum) < std::abs(m.FromY + bestRow));
  };
  if (FallbackSeen == 0 || better(FallbackScore, FallbackRowSum)) {
    Fallback = {Trial[0].Dir, Trial[1].Dir, Trial[2].Dir};
    FallbackScore = score;
    FallbackRowSum = rowSum;
    FallbackSeen = 1;
  }
  if (!better(BestScore, BestRowSum)) return;
  ChooseLineUnderTrial();
  BestScore = score;
  BestRowSum = rowSum;
  // In the computer's very first turn every later scored line replaces the best one.
  if (m.MoveTally == 1.0) {
    BestScore = -430;
    BestRowSum = 0;
  }
}

}  // namespace corv
