#include <string>

#include "game/game.h"
#include "game/score.h"

namespace corv {

void Game::RunBlockedTest() {
  MatchState& m = match_;
  m.FromX = m.MarkerX;
  m.FromY = m.MarkerY;
  m.BallFree = false;
  const int X = kCentreX + m.MarkerX, Y = kCentreY + m.MarkerY;
  const Canvas& c = picture_;
  auto silver = [&c](int x, int y) { return c.Pixel(x, y) == clSilver; };
  auto black = [&c](int x, int y) { return c.Pixel(x, y) == clBlack; };
  // On the lowest inner row the lower neighbours are probed one row higher, on the blue border.
  const int low = m.MarkerY == 240 ? 14 : 15;
  // The columns next to the goal lines, between the posts, always have a way into the goal.
  if (X > 8 && X < 24 && Y > 170 && Y < 295) m.BallFree = true;
  if (X > 616 && X < 630 && Y > 170 && Y < 295) m.BallFree = true;
  if (silver(X - 17, Y - 1)) m.BallFree = true;
  if (silver(X + 15, Y - 1)) m.BallFree = true;
  if (silver(X - 1, Y - 17)) m.BallFree = true;
  if (silver(X - 1, Y + low)) m.BallFree = true;
  // A diagonal neighbour counts only where no line crosses the square between the two points.
  if (silver(X + 15, Y + low) && black(X + 7, Y + 7)) m.BallFree = true;
  if (silver(X - 17, Y + low) && black(X - 9, Y + 7)) m.BallFree = true;
  if (silver(X - 17, Y - 17) && black(X - 9, Y - 9)) m.BallFree = true;
  if (silver(X + 15, Y - 17) && black(X + 7, Y - 9)) m.BallFree = true;
  m.FreeKickActive = false;

  if (m.BallFree) {
    m.Resume = ResumePoint::BallFree;
    return;
  }
  if (m.ComputerMode() && !m.SearchMode() && m.StepsInTurn != 0) {
    // The person is stuck inside a turn: the computer kicks at once. The Expert takes its kicks
    // from the landing marks, as a person does (see LetExpertPlay).
    m.Side = Side::Aqua;
    picture_.PenColor = clAqua;
    opponent_.PlayFreeKick(PitchForComputer());
    if (m.ComputerOutcome == ComputerOutcome::RightGoalLine) {
      CountGoal(Side::Aqua);
    } else {
      m.StepsInTurn = 0;
      m.Resume = ResumePoint::TestBlocked;
    }
    return;
  }
  // The side other than Side kicks; the landing marks show where it may land.
  m.FreeKickActive = true;
  landing_.Mark(picture_, m.MarkerX, m.MarkerY);
}

void Game::PlayPersonsFreeKick() {
  MatchState& m = match_;
  const Side kicker = OtherSide(m.Side);
  const Color colour = SideColor(kicker);
  SetPenAndBrush(picture_, colour);
  const int X = kCentreX + m.MarkerX, Y = kCentreY + m.MarkerY;
  const ScreenPoint ball = KickBandStart(m.FromX, m.FromY, m.MarkerX, m.MarkerY);
  DrawBand(picture_, X, Y, ball.x, ball.y);
  DrawTurnMark(picture_, X, Y);
  SaveUnderMarker();
  // The side to move stays the one that was stuck: the kick was the other side's whole turn.
  m.StepsInTurn = 0;
  if (CheckGoalAfterPersonMove()) return;  // the landing marks stay up during the score
  landing_.Clear(picture_);
  PaintPoint(picture_, X, Y, colour);
  m.TurnStartX = m.MarkerX;
  m.TurnStartY = m.MarkerY;
  m.FromX = m.MarkerX;
  m.FromY = m.MarkerY;
  m.Resume = ResumePoint::TestBlocked;
}

bool Game::CheckGoalAfterPersonMove() {
  MatchState& m = match_;
  // A goal counts for the side that attacks that goal line, whoever moved the ball there.
  if (m.MarkerX == -320) {
    CountGoal(Side::Lime);
    // The aqua side kicks off the next rally from a free ball.
    m.BallFree = true;
    m.Side = Side::Aqua;
    return true;
  }
  if (m.MarkerX == 320) {
    CountGoal(Side::Aqua);
    return true;
  }
  return false;
}

// The goal goes to `scorer`; the other side kicks off the next rally.
void Game::CountGoal(Side scorer) {
  MatchState& m = match_;
  if (scorer == Side::Aqua) {
    ++m.AquaGoals;
    m.NextKickoff = NextKickoff::Lime;
  } else {
    ++m.LimeGoals;
    m.NextKickoff = NextKickoff::Aqua;
  }
  m.KeyCode = 0;
  m.Resume = ResumePoint::GoalScored;
}

void Game::ShowScore() {
  picture_.FontSize = 96;
  picture_.BrushColor = clBlack;
  picture_.FontColor = clYellow;
  picture_.TextOut(226, 10, ScoreText(match_));
}

}  // namespace corv
