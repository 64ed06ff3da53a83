#include <cstdlib>

#include "game/commands.h"
#include "game/game.h"

namespace corv {

namespace {

// 16 times the integer nearest to d / 16; a tie goes to the even integer.
std::int64_t Snap(std::int64_t d) {
  std::int64_t q = d / 16, r = d % 16;
  if (r < 0) {
    r += 16;
    q -= 1;
  }
  if (r > 8 || (r == 8 && (q & 1) != 0)) ++q;
  return 16 * q;
}

}  // namespace

// While the computer is to move, a click hands it the move, like Space; otherwise the marker
// jumps to the lattice point nearest the click and the click confirms it, like Enter.
void Game::TranslateClick(int clickX, int clickY, bool byComputer) {
  MatchState& m = match_;
  if (!byComputer && m.ComputerMode() && m.Side == Side::Aqua && m.BallFree) {
    m.KeyCode = kCmdSpace;
    return;
  }
  RestoreUnderMarker();
  const std::int64_t vx = Snap(static_cast<std::int64_t>(clickX) - kCentreX);
  const std::int64_t vy = Snap(static_cast<std::int64_t>(clickY) - kCentreY);
  if (vx > -1000 && vx < 1000) m.MarkerX = static_cast<std::int32_t>(vx);
  if (vy > -1000 && vy < 1000) m.MarkerY = static_cast<std::int32_t>(vy);
  m.KeyCode = kCmdEnter;
  SaveUnderMarker();
}

void Game::ApplyCursorKeys() {
  MatchState& m = match_;
  switch (m.KeyCode) {
    case kCmdUp: if (m.MarkerY > -223) m.MarkerY -= 16; break;
    case kCmdDown: if (m.MarkerY < 254) m.MarkerY += 16; break;
    case kCmdLeft: if (m.MarkerX > -310) m.MarkerX -= 16; break;
    case kCmdRight: if (m.MarkerX < 310) m.MarkerX += 16; break;
    default: break;
  }
}

bool Game::ApplySpaceRules() {
  MatchState& m = match_;
  if (m.KeyCode != kCmdSpace) return false;
  if (m.Side == Side::Aqua && m.ComputerMode() && m.BallFree) {
    m.Resume = ResumePoint::ComputerTurn;
    return true;
  }
  if (m.MoveTally == 0 && m.ComputerMode() && m.StepsInTurn == 0) {
    // Before the computer's first turn of the match it may take over the lime side's turn.
    m.Side = Side::Aqua;
    m.TurnCount = 1;
    m.KickoffGiven = true;
    m.Resume = ResumePoint::ComputerTurn;
    return true;
  }
  if (m.MoveTally == 0 && m.Mode == GameMode::TwoPlayer && m.StepsInTurn == 0 &&
      !m.MatchStarted) {
    // 2 Player: the aqua side takes the first kickoff; the corner pictures complete it.
    m.Side = Side::Aqua;
    m.TurnCount = 1;
    m.KickoffGiven = true;
    SetPenAndBrush(picture_, clAqua);
    DrawTurnMark(picture_, kCentreX, kCentreY);
    SaveUnderMarker();
    m.Resume = ResumePoint::ShowSide;
    return true;
  }
  return false;
}

void Game::ConfirmTarget(bool byComputer) {
  MatchState& m = match_;
  // A person never steps for the computer, except to take a free kick.
  const bool confirm = m.KeyCode == kCmdEnter && (byComputer || !m.ComputerMode() ||
                                                  m.Side == Side::Lime || m.FreeKickActive);
  if (!confirm) {
    m.Resume = ResumePoint::NoStep;
    return;
  }
  const int X = kCentreX + m.MarkerX, Y = kCentreY + m.MarkerY;
  if (picture_.Pixel(X, Y) == clFuchsia || picture_.Pixel(X - 1, Y) == clFuchsia) {
    m.Resume = ResumePoint::TakeFreeKick;
    return;
  }
  const bool leftGoalLine = m.MarkerX == -320;
  if (leftGoalLine) RestoreUnderMarker();
  // The point must be untouched: its colours from under the marker and one live pixel silver.
  // The ball's own point is refused too: after a line drawn towards it, it can still read silver.
  if (marker_.Under(0) != clSilver || marker_.Under(2) != clSilver) return;
  if (!leftGoalLine && picture_.Pixel(X - 1, Y) != clSilver) return;
  if (m.MarkerX == m.FromX && m.MarkerY == m.FromY) return;
  if (std::abs(m.MarkerX - m.FromX) > 16 || std::abs(m.MarkerY - m.FromY) > 16) {
    if (leftGoalLine) DrawMarker();
    m.Resume = ResumePoint::ShowSide;
    return;
  }
  RestoreUnderMarker();
  if (m.FreeKickActive) {
    // The stuck side stepped instead of kicking: the offer lapses, its marks go as after a kick.
    landing_.Clear(picture_);
  }
  SetPenAndBrush(picture_, SideColor(m.Side));
  DrawStep();
  CountStep();
  if (!CheckGoalAfterPersonMove()) m.BlockTestDue = true;
}

void Game::DrawStep() {
  const MatchState& m = match_;
  const int X = kCentreX + m.MarkerX, Y = kCentreY + m.MarkerY;
  const int FX = kCentreX + m.FromX, FY = kCentreY + m.FromY;
  Canvas& c = picture_;
  auto line = [&c](int x0, int y0, int x1, int y1) {
    c.MoveTo(x0, y0);
    c.LineTo(x1, y1);
  };
  // The four lines run from the new point back to the ball; together they paint a band two
  // pixels wide over both point blocks. Steps right and down need their own pixel order to
  // cover the blocks at both ends.
  if (m.MarkerX > m.FromX && m.MarkerY == m.FromY) {
    line(X + 1, Y, FX, FY);
    line(X, Y - 1, FX - 1, FY - 1);
    line(X + 1, Y - 1, FX, FY - 1);
    line(X, Y, FX - 1, FY);
  } else if (m.MarkerX == m.FromX && m.MarkerY > m.FromY) {
    line(X, Y + 1, FX, FY);
    line(X - 1, Y, FX - 1, FY - 1);
    line(X, Y, FX, FY - 1);
    line(X - 1, Y + 1, FX - 1, FY);
  } else {
    DrawBand(c, X, Y, FX, FY);
  }
}

void Game::CountStep() {
  MatchState& m = match_;
  ++m.StepsInTurn;
  m.MatchStarted = true;
  if (m.StepsInTurn > 2) {
    DrawTurnMark(picture_, kCentreX + m.MarkerX, kCentreY + m.MarkerY);
    m.StepsInTurn = 0;
    m.TurnStartX = m.MarkerX;
    m.TurnStartY = m.MarkerY;
    ++m.TurnCount;
    m.Side = OtherSide(m.Side);
  }
}

}  // namespace corv
