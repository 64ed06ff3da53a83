#pragma once
#include <gtest/gtest.h>

#include <string>

#include "parts.h"

namespace corv::test {

// Everything the computer's procedures write, side by side; empty when the two agree.
inline std::string Differences(const Game& a, const Game& b) {
  std::string out;
  auto cmp = [&out](const char* name, long long x, long long y) {
    if (x != y) out += std::string(name) + " " + std::to_string(x) + " vs " + std::to_string(y) + "; ";
  };
#define CORV_MATCH(field) \
  cmp(#field, static_cast<long long>(Match(a).field), static_cast<long long>(Match(b).field))
#define CORV_OPP(field) \
  cmp(#field, static_cast<long long>(Computer(a).field), static_cast<long long>(Computer(b).field))
  CORV_MATCH(MarkerX); CORV_MATCH(MarkerY); CORV_MATCH(FromX); CORV_MATCH(FromY);
  CORV_MATCH(TurnStartX); CORV_MATCH(TurnStartY); CORV_MATCH(Side); CORV_MATCH(StepsInTurn);
  CORV_MATCH(TurnCount); CORV_MATCH(MoveTally); CORV_MATCH(FreeKickActive);
  CORV_MATCH(ComputerOutcome); CORV_MATCH(ComputerTurnComplete);
  CORV_OPP(LeftGoalColumn);
  CORV_OPP(Trial[0].Dir); CORV_OPP(Trial[1].Dir); CORV_OPP(Trial[2].Dir);
  CORV_OPP(Trial[0].Col); CORV_OPP(Trial[0].Row); CORV_OPP(Trial[1].Col); CORV_OPP(Trial[1].Row);
  CORV_OPP(Trial[2].Col); CORV_OPP(Trial[2].Row);
  CORV_OPP(Trial[0].DX); CORV_OPP(Trial[0].DY); CORV_OPP(Trial[1].DX); CORV_OPP(Trial[1].DY);
  CORV_OPP(Trial[2].DX); CORV_OPP(Trial[2].DY);
  CORV_OPP(ScorePenalty); CORV_OPP(BestScore); CORV_OPP(BestRowSum);
  CORV_OPP(Best[0]); CORV_OPP(Best[1]); CORV_OPP(Best[2]); CORV_OPP(OpeningMade);
  CORV_OPP(Opening[0]); CORV_OPP(Opening[1]); CORV_OPP(Opening[2]);
  CORV_OPP(AnyFirstStep); CORV_OPP(ThirdStepSeen); CORV_OPP(BookCount);
  CORV_OPP(Reply.MinDX); CORV_OPP(Reply.Safe); CORV_OPP(Reply.Has2); CORV_OPP(Reply.Has3);
  CORV_OPP(FallbackSeen); CORV_OPP(FallbackScore); CORV_OPP(Fallback[0]);
  CORV_OPP(Fallback[1]); CORV_OPP(Fallback[2]); CORV_OPP(LastFirstDir);
  CORV_OPP(LastSecondStepFirstDir); CORV_OPP(KickLoopEnded);
  cmp("PenColor", Pic(a).PenColor, Pic(b).PenColor);
  cmp("BrushColor", Pic(a).BrushColor, Pic(b).BrushColor);
#undef CORV_MATCH
#undef CORV_OPP
  if (!(Computer(a).BaseGrid == Computer(b).BaseGrid)) out += "BaseGrid; ";
  if (!(Computer(a).KickGrid == Computer(b).KickGrid)) out += "KickGrid; ";
  if (Pic(a).Pixels() != Pic(b).Pixels()) out += "picture; ";
  return out;
}

}  // namespace corv::test
