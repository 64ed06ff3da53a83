#include "game/game.h"

namespace corv {

// Plays the chosen line on the picture, step by step, then ends the turn.
void Game::PlayLine() {
  MoveGrid1 = BaseGrid;
  MoveGrid2 = MoveGrid1;
  MoveGrid3 = MoveGrid2;
  Move1Col = Move1Row = Move2Col = Move2Row = Move3Col = Move3Row = 8;
  const std::uint8_t dirs[3] = {BestDir1, BestDir2, BestDir3};
  std::int8_t* dx[3] = {&Move1DX, &Move2DX, &Move3DX};
  std::int8_t* dy[3] = {&Move1DY, &Move2DY, &Move3DY};
  for (int i = 0; i < 3; ++i) {
    if (IsDirection(dirs[i])) {
      *dx[i] = kStepDX[dirs[i]];
      *dy[i] = kStepDY[dirs[i]];
    }
  }
  StepsInTurn = 0;

  for (int n = 1; n <= 3; ++n) {
    if (n == 1) {
      FromX = BallX + Move1DX;
      FromY = BallY + Move1DY;
    } else if (n == 2) {
      // Without a chosen line the second step comes from the registers; it belongs to the first
      // step just played only if the last second step found was found from it.
      const bool fromPlayedFirst = BestDir2 != 0 || (LastSecondDir1 != 0 &&
                                                     LastSecondDir1 == LastFirstDir1);
      if (!fromPlayedFirst || !SecondStepAllowed()) {
        StopTurnEarly();
        return;
      }
      FromX += Move2DX;
      FromY += Move2DY;
    } else {
      FromX += Move3DX;
      FromY += Move3DY;
    }
    picture.PenColor = Side == kAqua ? clAqua : clLime;
    const int bx = BallX + 320, by = BallY + 224, fx = FromX + 320, fy = FromY + 224;
    DrawBand(bx, by, fx, fy);
    ++StepsInTurn;
    BallX = FromX;
    BallY = FromY;
    if (BallX == 320) {
      ComputerOutcome = 1;
      return;
    }
    if (BallX == -320) {
      ComputerOutcome = 2;
      return;
    }
    if (n == 2 && ThirdStepSeen == 0) {
      StopTurnEarly();
      return;
    }
  }

  SetPenAndBrush(Side == kAqua ? clAqua : clLime);
  DrawTurnMark(320 + BallX, 224 + BallY);
  Side = Side == kLime ? kAqua : kLime;
  StepsInTurn = 0;
  if (ComputerTurnComplete == 0) {
    dfutm64();
    // A kick sequence cut short because it would repeat leaves the lime side stuck: the engine
    // then tests the ball and offers the free kick.
    ComputerTurnComplete = KickLoopEnded == 1 ? 0 : 1;
  }
  DrawCornerPictures(kLime);
}

// The second step is checked against the picture itself: its target must carry no line and a
// diagonal must not cross one, except in the left goal mouth.
bool Game::SecondStepAllowed() const {
  const int tx = FromX + 319 + Move2DX, ty = FromY + 223 + Move2DY;
  const Canvas& c = picture;
  auto used = [&c](int x, int y) {
    const Color p = c.Pixel(x, y);
    return p == clAqua || p == clLime;
  };
  const bool free = !used(tx, ty) && !used(tx + 1, ty) && !used(tx, ty + 1) && !used(tx + 1, ty + 1);
  const int mx = FromX + 319 + Move2DX / 2, my = FromY + 223 + Move2DY / 2;
  const bool black = c.Pixel(mx, my) == clBlack && c.Pixel(mx + 1, my) == clBlack &&
                     c.Pixel(mx, my + 1) == clBlack && c.Pixel(mx + 1, my + 1) == clBlack;
  const bool mouth = tx < 10 && ty > 186 && ty < 279;
  const bool straight = Move2DX == 0 || Move2DY == 0;
  return ty > 10 && (mouth || (free && (straight || black)));
}

// The turn stops before its third step. The step lines stop short of the ball's own point, so
// the point is painted here: it must not read as free afterwards.
void Game::StopTurnEarly() {
  ComputerTurnComplete = 0;
  StepsInTurn = 0;
  const Color c = Side == kAqua ? clAqua : clLime;
  const int x = 320 + BallX, y = 224 + BallY;
  picture.SetPixel(x - 1, y - 1, c);
  picture.SetPixel(x - 1, y, c);
  picture.SetPixel(x, y - 1, c);
  picture.SetPixel(x, y, c);
}

}  // namespace corv
