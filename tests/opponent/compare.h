/*
 * Compares two games field by field and returns the mismatches as one string, so a test can expect
 * "" and have a failure name what diverged. Callers play the same turn or kick on two copies, one
 * per implementation, then pass both here. A field missing from the lists below is not compared,
 * so new state must be added by hand.
 */
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "parts.h"

namespace corv::test {

// Everything the computer's procedures write, side by side; empty when the two agree.
inline std::string Differences(const Game& a, const Game& b) {
  std::string out;
  // Adds an entry only on a mismatch: MarkerX at 48 and 32 gives "MarkerX 48 vs 32; ".
  auto cmp = [&out](const char* name, long long x, long long y) {
    if (x != y) out += std::string(name) + " " + std::to_string(x) + " vs " + std::to_string(y) + "; ";
  };
// The # operator makes the field's own text its label, and the cast lets enum fields such as Side
// print as numbers.
#define CORV_MATCH(field) \
  cmp(#field, static_cast<long long>(Match(a).field), static_cast<long long>(Match(b).field))
#define CORV_OPP(field) \
  cmp(#field, static_cast<long long>(Computer(a).field), static_cast<long long>(Computer(b).field))
  CORV_MATCH(MarkerX); CORV_MATCH(MarkerY); CORV_MATCH(FromX); CORV_MATCH(FromY);
  CORV_MATCH(TurnStartX); CORV_MATCH(TurnStartY); CORV_MATCH(Side); CORV_MATCH(StepsInTurn);
  CORV_MATCH(TurnCount); CORV_MATCH(MoveTally); CORV_MATCH(FreeKickActive);
  CORV_MATCH(ComputerOutcome); CORV_MATCH(ComputerTurnComplete);
  CORV_OPP(Inputs.LeftGoalColumn);
  // Working values count as well as results: two versions that choose the same line but leave
  // different trial steps still differ.
  CORV_OPP(Scratch.Trial[0].Dir); CORV_OPP(Scratch.Trial[1].Dir); CORV_OPP(Scratch.Trial[2].Dir);
  CORV_OPP(Scratch.Trial[0].Col); CORV_OPP(Scratch.Trial[0].Row); CORV_OPP(Scratch.Trial[1].Col); CORV_OPP(Scratch.Trial[1].Row);
  CORV_OPP(Scratch.Trial[2].Col); CORV_OPP(Scratch.Trial[2].Row);
  CORV_OPP(Scratch.Trial[0].DX); CORV_OPP(Scratch.Trial[0].DY); CORV_OPP(Scratch.Trial[1].DX); CORV_OPP(Scratch.Trial[1].DY);
  CORV_OPP(Scratch.Trial[2].DX); CORV_OPP(Scratch.Trial[2].DY);
  CORV_OPP(Scratch.ScorePenalty); CORV_OPP(Scratch.BestScore); CORV_OPP(Scratch.BestRowSum);
  CORV_OPP(Results.Best[0]); CORV_OPP(Results.Best[1]); CORV_OPP(Results.Best[2]); CORV_OPP(Results.OpeningMade);
  CORV_OPP(Results.Opening[0]); CORV_OPP(Results.Opening[1]); CORV_OPP(Results.Opening[2]);
  CORV_OPP(Results.AnyFirstStep); CORV_OPP(Results.ThirdStepSeen); CORV_OPP(Scratch.BookCount);
  CORV_OPP(Scratch.Reply.MinDX); CORV_OPP(Scratch.Reply.Safe); CORV_OPP(Scratch.Reply.Has2); CORV_OPP(Scratch.Reply.Has3);
  CORV_OPP(Results.FallbackSeen); CORV_OPP(Scratch.FallbackScore); CORV_OPP(Results.Fallback[0]);
  CORV_OPP(Results.Fallback[1]); CORV_OPP(Results.Fallback[2]); CORV_OPP(Results.LastFirstDir);
  CORV_OPP(Results.LastSecondStepFirstDir); CORV_OPP(Results.KickLoopEnded);
  cmp("PenColor", Pic(a).PenColor, Pic(b).PenColor);
  cmp("BrushColor", Pic(a).BrushColor, Pic(b).BrushColor);
#undef CORV_MATCH
#undef CORV_OPP
  // Grids and the picture add only their name, without saying which cell or pixel differs.
  if (!(Computer(a).Inputs.BaseGrid == Computer(b).Inputs.BaseGrid)) out += "BaseGrid; ";
  if (!(Computer(a).Inputs.KickGrid == Computer(b).Inputs.KickGrid)) out += "KickGrid; ";
  if (Pic(a).Pixels() != Pic(b).Pixels()) out += "picture; ";
  return out;
}

}  // namespace corv::test
