#include "opponent/opponent.h"

namespace corv {

// Plays the chosen line on the picture, step by step, then ends the turn.
void Opponent::PlayLine(Pitch p) {
  MatchState& m = p.match;
  for (TrialStep& s : Trial) s.Col = s.Row = 8;
  for (int i = 0; i < 3; ++i) {
    if (IsDirection(Best[i])) {
      Trial[i].DX = kStepDX[Best[i]];
      Trial[i].DY = kStepDY[Best[i]];
    }
  }
  m.StepsInTurn = 0;

  for (int n = 1; n <= 3; ++n) {
    if (n == 1) {
      m.FromX = m.MarkerX + Trial[0].DX;
      m.FromY = m.MarkerY + Trial[0].DY;
    } else if (n == 2) {
      // Without a chosen line the second step comes from the registers; it belongs to the first
      // step just played only if the last second step found was found from it.
      const bool fromPlayedFirst =
          Best[1] != 0 || (LastSecondStepFirstDir != 0 && LastSecondStepFirstDir == LastFirstDir);
      if (!fromPlayedFirst || !SecondStepAllowed(p)) {
        StopTurnEarly(p);
        return;
      }
      m.FromX += Trial[1].DX;
      m.FromY += Trial[1].DY;
    } else {
      m.FromX += Trial[2].DX;
      m.FromY += Trial[2].DY;
    }
    p.picture.PenColor = SideColor(m.Side);
    DrawBand(p.picture, kCentreX + m.MarkerX, kCentreY + m.MarkerY, kCentreX + m.FromX,
             kCentreY + m.FromY);
    ++m.StepsInTurn;
    m.MarkerX = m.FromX;
    m.MarkerY = m.FromY;
    if (m.MarkerX == 320) {
      m.ComputerOutcome = 1;
      return;
    }
    if (m.MarkerX == -320) {
      m.ComputerOutcome = 2;
      return;
    }
    if (n == 2 && ThirdStepSeen == 0) {
      StopTurnEarly(p);
      return;
    }
  }

  SetPenAndBrush(p.picture, SideColor(m.Side));
  DrawTurnMark(p.picture, kCentreX + m.MarkerX, kCentreY + m.MarkerY);
  m.Side = OtherSide(m.Side);
  m.StepsInTurn = 0;
  if (m.ComputerTurnComplete == 0) {
    PlayFreeKick(p);
    // A kick sequence cut short because it would repeat leaves the lime side stuck: the engine
    // then tests the ball and offers the free kick.
    m.ComputerTurnComplete = KickLoopEnded == 1 ? 0 : 1;
  }
  DrawCornerPictures(p.picture, p.flags, kLime);
}

// The second step is checked against the picture itself: its target must carry no line and a
// diagonal must not cross one, except in the left goal mouth.
bool Opponent::SecondStepAllowed(const Pitch& p) const {
  const MatchState& m = p.match;
  const int dx = Trial[1].DX, dy = Trial[1].DY;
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
  m.ComputerTurnComplete = 0;
  m.StepsInTurn = 0;
  PaintPoint(p.picture, kCentreX + m.MarkerX, kCentreY + m.MarkerY, SideColor(m.Side));
}

}  // namespace corv
