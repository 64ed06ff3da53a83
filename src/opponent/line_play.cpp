#include "opponent/opponent.h"

namespace corv {

// Plays the chosen line on the picture, step by step, then ends the turn.
void Opponent::PlayLine(Pitch p) {
  MatchState& m = p.match;
  std::array<TrialStep, 3>& t = Scratch.Trial;
  const SearchResults& out = Results;
  // A step of no chosen direction moves by what the search last left in its register.
  for (TrialStep& s : t) s.Col = s.Row = 8;
  for (int i = 0; i < 3; ++i) {
    if (IsDirection(out.Best[i])) {
      t[i].DX = kStepDX[out.Best[i]];
      t[i].DY = kStepDY[out.Best[i]];
    }
  }
  m.StepsInTurn = 0;

  for (int n = 1; n <= 3; ++n) {
    if (n == 1) {
      m.FromX = m.MarkerX + t[0].DX;
      m.FromY = m.MarkerY + t[0].DY;
    } else if (n == 2) {
      // Without a chosen line the second step comes from the registers; it belongs to the first
      // step just played only if the last second step found was found from it.
      const bool fromPlayedFirst =
          out.Best[1] != 0 ||
          (out.LastSecondStepFirstDir != 0 && out.LastSecondStepFirstDir == out.LastFirstDir);
      if (!fromPlayedFirst || !SecondStepAllowed(p)) {
        StopTurnEarly(p);
        return;
      }
      m.FromX += t[1].DX;
      m.FromY += t[1].DY;
    } else {
      m.FromX += t[2].DX;
      m.FromY += t[2].DY;
    }
    p.picture.PenColor = SideColor(m.Side);
    DrawBand(p.picture, kCentreX + m.MarkerX, kCentreY + m.MarkerY, kCentreX + m.FromX,
             kCentreY + m.FromY);
    ++m.StepsInTurn;
    m.MarkerX = m.FromX;
    m.MarkerY = m.FromY;
    if (m.MarkerX == 320) {
      m.ComputerOutcome = ComputerOutcome::RightGoalLine;
      return;
    }
    if (m.MarkerX == -320) {
      m.ComputerOutcome = ComputerOutcome::LeftGoalLine;
      return;
    }
    if (n == 2 && !out.ThirdStepSeen) {
      StopTurnEarly(p);
      return;
    }
  }

  SetPenAndBrush(p.picture, SideColor(m.Side));
  DrawTurnMark(p.picture, kCentreX + m.MarkerX, kCentreY + m.MarkerY);
  m.Side = OtherSide(m.Side);
  m.StepsInTurn = 0;
  if (!m.ComputerTurnComplete) {
    PlayFreeKick(p);
    // A kick sequence cut short because it would repeat leaves the lime side stuck: the engine
    // then tests the ball and offers the free kick.
    m.ComputerTurnComplete = !Results.KickLoopEnded;
  }
  DrawCornerPictures(p.picture, p.flags, Side::Lime);
}

// The second step is checked against the picture itself: its target must carry no line and a
// diagonal must not cross one, except in the left goal mouth.
bool Opponent::SecondStepAllowed(const Pitch& p) const {
  const MatchState& m = p.match;
  const int dx = Scratch.Trial[1].DX, dy = Scratch.Trial[1].DY;
  const int tx = m.FromX + 319 + dx, ty = m.FromY + 223 + dy;
  const Canvas& c = p.picture;
  auto used = [&c](int x, int y) {
    const Color px = c.Pixel(x, y);
    return px == clAqua || px == clLime;
  };
  const bool free = !used(tx, ty) && !used(tx + 1, ty) && !used(tx, ty + 1) && !used(tx + 1, ty + 1);
  const int mx = m.FromX + 319 + dx / 2, my = m.FromY + 223 + dy / 2;
  const bool black = c.Pixel(mx, my) == clBlack && c.Pixel(mx + 1, my) == clBlack &&
                     c.Pixel(mx, my + 1) == clBlack && c.Pixel(mx + 1, my + 1) == clBlack;
  const bool mouth = tx < 10 && ty > 186 && ty < 279;
  const bool straight = dx == 0 || dy == 0;
  return ty > 10 && (mouth || (free && (straight || black)));
}

// The turn stops before its third step. The step lines stop short of the ball's own point, so
// the point is painted here: it must not read as free afterwards.
void Opponent::StopTurnEarly(Pitch p) {
  MatchState& m = p.match;
  m.ComputerTurnComplete = false;
  m.StepsInTurn = 0;
  PaintPoint(p.picture, kCentreX + m.MarkerX, kCentreY + m.MarkerY, SideColor(m.Side));
}

}  // namespace corv
