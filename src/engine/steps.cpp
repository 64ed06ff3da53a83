#include <cstdlib>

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

void Game::TranslateClick() {
  if (ComputerMode() && Side == kAqua && BallFree == 1) {
    // While the computer is to move, a click hands it the move, like Space.
    KeyCode = kCmdSpace;
    return;
  }
  Marker(1);
  const std::int64_t vx = Snap(static_cast<std::int64_t>(ClickX) - 320);
  const std::int64_t vy = Snap(static_cast<std::int64_t>(ClickY) - 224);
  if (vx > -1000 && vx < 1000) BallX = static_cast<std::int32_t>(vx);
  if (vy > -1000 && vy < 1000) BallY = static_cast<std::int32_t>(vy);
  KeyCode = kCmdEnter;
  Marker(0);
  Marker(1);
}

void Game::ApplyCursorKeys() {
  switch (KeyCode) {
    case kCmdUp: if (BallY > -223) BallY -= 16; break;
    case kCmdDown: if (BallY < 254) BallY += 16; break;
    case kCmdLeft: if (BallX > -310) BallX -= 16; break;
    case kCmdRight: if (BallX < 310) BallX += 16; break;
    default: break;
  }
}

bool Game::ApplySpaceRules() {
  if (KeyCode != kCmdSpace) return false;
  if (Side == kAqua && ComputerMode() && BallFree == 1) {
    ResumeLabel = Label::Corb0;
    return true;
  }
  if (MoveTally == 0 && ComputerMode() && StepsInTurn == 0) {
    // Before the computer's first turn of the match it may take over the lime side's turn.
    Side = kAqua;
    TurnCount = 1;
    KickoffGiven = 1;
    ResumeLabel = Label::Corb0;
    return true;
  }
  if (MoveTally == 0 && GameMode == kTwoPlayer && StepsInTurn == 0 && MatchStarted == 0) {
    // 2 Player: the aqua side takes the first kickoff; the corner pictures complete it.
    Side = kAqua;
    TurnCount = 1;
    KickoffGiven = 1;
    SetPenAndBrush(clAqua);
    DrawTurnMark(320, 224);
    Marker(0);
    ResumeLabel = Label::Metka1;
    return true;
  }
  return false;
}

void Game::ConfirmTarget() {
  // A person never steps for the computer, except to take a free kick.
  const bool confirm =
      KeyCode == kCmdEnter && (!ComputerMode() || Side == kLime || FreeKickActive == 1);
  if (!confirm) {
    ResumeLabel = Label::Flag7;
    return;
  }
  const int X = 320 + BallX, Y = 224 + BallY;
  if (picture.Pixel(X, Y) == clFuchsia || picture.Pixel(X - 1, Y) == clFuchsia) {
    ResumeLabel = Label::Metka4;
    return;
  }
  const bool leftGoalLine = BallX == -320;
  if (leftGoalLine) Marker(1);
  // The point must be untouched: its colours from under the marker and one live pixel silver.
  // The ball's own point is refused too: after a line drawn towards it, it can still read silver.
  if (MarkerUnder[0] != clSilver || MarkerUnder[2] != clSilver) return;
  if (!leftGoalLine && picture.Pixel(X - 1, Y) != clSilver) return;
  if (BallX == FromX && BallY == FromY) return;
  if (std::abs(BallX - FromX) > 16 || std::abs(BallY - FromY) > 16) {
    if (leftGoalLine) Marker(3);
    ResumeLabel = Label::Metka1;
    return;
  }
  Marker(1);
  if (FreeKickActive == 1) {
    // The stuck side stepped instead of kicking: the offer lapses, its marks go as after a kick.
    ScanAll(2);
  }
  SetPenAndBrush(SideColor(Side));
  DrawStep();
  CountStep();
  if (!CheckGoalAfterPersonMove()) BlockTestDue = 1;
}

void Game::DrawStep() {
  const int X = 320 + BallX, Y = 224 + BallY;
  const int FX = 320 + FromX, FY = 224 + FromY;
  Canvas& c = picture;
  auto line = [&c](int x0, int y0, int x1, int y1) {
    c.MoveTo(x0, y0);
    c.LineTo(x1, y1);
  };
  // The four lines run from the new point back to the ball; together they paint a band two
  // pixels wide over both point blocks.
  if (BallX > FromX && BallY == FromY) {
    line(X + 1, Y, FX, FY);
    line(X, Y - 1, FX - 1, FY - 1);
    line(X + 1, Y - 1, FX, FY - 1);
    line(X, Y, FX - 1, FY);
  } else if (BallX == FromX && BallY > FromY) {
    line(X, Y + 1, FX, FY);
    line(X - 1, Y, FX - 1, FY - 1);
    line(X, Y, FX, FY - 1);
    line(X - 1, Y + 1, FX - 1, FY);
  } else {
    DrawBand(X, Y, FX, FY);
  }
}

void Game::CountStep() {
  ++StepsInTurn;
  MatchStarted = 1;
  if (StepsInTurn > 2) {
    DrawTurnMark(320 + BallX, 224 + BallY);
    StepsInTurn = 0;
    TurnStartX = BallX;
    TurnStartY = BallY;
    ++TurnCount;
    Side = Side == kLime ? kAqua : kLime;
  }
}

}  // namespace corv
