#include <string>

#include "game/game.h"

namespace corv {

void Game::ScanAll(std::uint8_t mode) {
  for (std::uint8_t d = 1; d <= 8; ++d) {
    RayDir = d;
    ScanMode = mode;
    dfutm34();
  }
}

void Game::RunBlockedTest() {
  FromX = BallX;
  FromY = BallY;
  BallFree = 0;
  const int X = 320 + BallX, Y = 224 + BallY;
  const Canvas& c = picture;
  auto silver = [&c](int x, int y) { return c.Pixel(x, y) == clSilver; };
  auto black = [&c](int x, int y) { return c.Pixel(x, y) == clBlack; };
  // On the lowest inner row the lower neighbours are probed one row higher, on the blue border.
  const int low = BallY == 240 ? 14 : 15;
  // The columns next to the goal lines, between the posts, always have a way into the goal.
  if (X > 8 && X < 24 && Y > 170 && Y < 295) BallFree = 1;
  if (X > 616 && X < 630 && Y > 170 && Y < 295) BallFree = 1;
  if (silver(X - 17, Y - 1)) BallFree = 1;
  if (silver(X + 15, Y - 1)) BallFree = 1;
  if (silver(X - 1, Y - 17)) BallFree = 1;
  if (silver(X - 1, Y + low)) BallFree = 1;
  // A diagonal neighbour counts only where no line crosses the square between the two points.
  if (silver(X + 15, Y + low) && black(X + 7, Y + 7)) BallFree = 1;
  if (silver(X - 17, Y + low) && black(X - 9, Y + 7)) BallFree = 1;
  if (silver(X - 17, Y - 17) && black(X - 9, Y - 9)) BallFree = 1;
  if (silver(X + 15, Y - 17) && black(X + 7, Y - 9)) BallFree = 1;
  FreeKickActive = 0;

  if (BallFree == 1) {
    ResumeLabel = Label::Metka3;
    return;
  }
  if (ComputerMode() && StepsInTurn != 0) {
    // The person is stuck inside a turn: the computer kicks at once.
    Side = kAqua;
    picture.PenColor = clAqua;
    dfutm64();
    if (ComputerOutcome == 1) {
      ++AquaGoals;
      NextKickoff = 2;
      KeyCode = 0;
      ResumeLabel = Label::Metka6;
    } else {
      StepsInTurn = 0;
      ResumeLabel = Label::Metka5;
    }
    return;
  }
  // The side other than Side kicks; the landing marks show where it may land.
  FreeKickActive = 1;
  ScanAll(1);
}

void Game::PlayFreeKick() {
  Side = Side == kLime ? kAqua : kLime;
  const Color kicker = SideColor(Side);
  SetPenAndBrush(kicker);
  LineDX = 0;
  LineDY = 0;
  if (BallX != FromX && BallY != FromY) {
    // A diagonal kick starts one pixel beyond the origin so that its own block is painted too.
    LineDX = BallX > FromX ? -1 : 1;
    LineDY = BallY > FromY ? -1 : 1;
  }
  const int X = 320 + BallX, Y = 224 + BallY;
  const int FX = 320 + FromX + LineDX, FY = 224 + FromY + LineDY;
  DrawBand(X, Y, FX, FY);
  DrawTurnMark(X, Y);
  Marker(0);
  Side = Side == kLime ? kAqua : kLime;
  StepsInTurn = 0;
  if (CheckGoalAfterPersonMove()) return;  // the landing marks stay up during the score
  ScanAll(2);
  picture.SetPixel(X - 1, Y - 1, kicker);
  picture.SetPixel(X - 1, Y, kicker);
  picture.SetPixel(X, Y - 1, kicker);
  picture.SetPixel(X, Y, kicker);
  TurnStartX = BallX;
  TurnStartY = BallY;
  FromX = BallX;
  FromY = BallY;
  ResumeLabel = Label::Metka5;
}

bool Game::CheckGoalAfterPersonMove() {
  // A goal counts for the side that attacks that goal line, whoever moved the ball there.
  if (BallX == -320) {
    ++LimeGoals;
    NextKickoff = 1;
    KeyCode = 0;
    BallFree = 1;
    Side = kAqua;
    ResumeLabel = Label::Metka6;
    return true;
  }
  if (BallX == 320) {
    ++AquaGoals;
    NextKickoff = 2;
    KeyCode = 0;
    ResumeLabel = Label::Metka6;
    return true;
  }
  return false;
}

void Game::ShowScore() {
  LimeScoreText = std::to_string(LimeGoals);
  AquaScoreText = std::to_string(AquaGoals);
  picture.FontSize = 96;
  picture.BrushColor = clBlack;
  picture.FontColor = clYellow;
  picture.TextOut(226, 10, AquaScoreText + ":" + LimeScoreText);
}

}  // namespace corv
