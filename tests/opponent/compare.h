#pragma once
#include <gtest/gtest.h>

#include <string>

#include "game/game.h"

namespace corv::test {

// Everything the computer's procedures write, side by side; empty when the two agree.
inline std::string Differences(const Game& a, const Game& b) {
  std::string out;
  auto cmp = [&out](const char* name, long long x, long long y) {
    if (x != y) out += std::string(name) + " " + std::to_string(x) + " vs " + std::to_string(y) + "; ";
  };
#define CORV_CMP(field) cmp(#field, static_cast<long long>(a.field), static_cast<long long>(b.field))
  CORV_CMP(BallX); CORV_CMP(BallY); CORV_CMP(FromX); CORV_CMP(FromY);
  CORV_CMP(TurnStartX); CORV_CMP(TurnStartY); CORV_CMP(Side); CORV_CMP(StepsInTurn);
  CORV_CMP(TurnCount); CORV_CMP(MoveTally); CORV_CMP(FreeKickActive);
  CORV_CMP(ComputerOutcome); CORV_CMP(ComputerTurnComplete); CORV_CMP(LineDX); CORV_CMP(LineDY);
  CORV_CMP(RayX); CORV_CMP(RayY); CORV_CMP(RaySteps); CORV_CMP(RayDir);
  CORV_CMP(LeftGoalColumn); CORV_CMP(Dir1); CORV_CMP(Dir2); CORV_CMP(Dir3);
  CORV_CMP(Move1Col); CORV_CMP(Move1Row); CORV_CMP(Move2Col); CORV_CMP(Move2Row);
  CORV_CMP(Move3Col); CORV_CMP(Move3Row); CORV_CMP(Move1DX); CORV_CMP(Move1DY);
  CORV_CMP(Move2DX); CORV_CMP(Move2DY); CORV_CMP(Move3DX); CORV_CMP(Move3DY);
  CORV_CMP(ScorePenalty); CORV_CMP(BestScore); CORV_CMP(BestRowSum);
  CORV_CMP(BestDir1); CORV_CMP(BestDir2); CORV_CMP(BestDir3); CORV_CMP(OpeningMade);
  CORV_CMP(OpeningDir1); CORV_CMP(OpeningDir2); CORV_CMP(OpeningDir3);
  CORV_CMP(AnyFirstStep); CORV_CMP(ThirdStepSeen); CORV_CMP(BookCount);
  CORV_CMP(ReplyMinDX); CORV_CMP(ReplySafe); CORV_CMP(ReplyHas2); CORV_CMP(ReplyHas3);
  CORV_CMP(FallbackSeen); CORV_CMP(FallbackScore); CORV_CMP(FallbackDir1);
  CORV_CMP(FallbackDir2); CORV_CMP(FallbackDir3); CORV_CMP(LastFirstDir1);
  CORV_CMP(LastSecondDir1); CORV_CMP(KickLoopEnded);
  CORV_CMP(picture.PenColor); CORV_CMP(picture.BrushColor);
#undef CORV_CMP
  if (!(a.MoveGrid1 == b.MoveGrid1)) out += "MoveGrid1; ";
  if (!(a.MoveGrid2 == b.MoveGrid2)) out += "MoveGrid2; ";
  if (!(a.MoveGrid3 == b.MoveGrid3)) out += "MoveGrid3; ";
  if (!(a.BaseGrid == b.BaseGrid)) out += "BaseGrid; ";
  if (a.picture.Pixels() != b.picture.Pixels()) out += "picture; ";
  return out;
}

}  // namespace corv::test
