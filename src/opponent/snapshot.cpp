#include "game/game.h"

namespace corv {

// Reads the 15 x 15 window around the ball into the grids. Points are sampled one pixel up and
// left of the lattice point, centres in the middle of the cell below right of it.
void Game::TakeSnapshot() {
  LeftGoalColumn = 40;
  for (int r = 1; r <= 15; ++r) {
    const int Y = 224 + BallY + 16 * (r - 8);
    for (int c = 1; c <= 15; ++c) {
      const int X = 320 + BallX + 16 * (c - 8);
      char p = ColourChar(picture.Pixel(X - 1, Y - 1));
      // Beyond the right edge everything counts as free, and both goal mouths are open whatever
      // lines ended there.
      if (X - 1 > 642) p = '8';
      if (X < 10 && Y - 1 > 186 && Y - 1 < 279) p = '8';
      if (X > 630 && X < 650 && Y - 1 > 186 && Y - 1 < 279) p = '8';
      MoveGrid1.SetPoint(r, c, p);
      if (X == 0 && LeftGoalColumn == 40 && p == '8') LeftGoalColumn = static_cast<std::uint8_t>(c);
      char q = ColourChar(picture.Pixel(X + 7, Y + 8));
      if (X + 7 > 642) q = '0';
      MoveGrid1.SetCentre(r, c, q);
    }
  }
  MoveGrid2 = MoveGrid1;
  MoveGrid3 = MoveGrid1;
  ReplyGrid1 = MoveGrid1;
  ReplyGrid2 = MoveGrid1;
  ReplyGrid3 = MoveGrid1;
  BaseGrid = MoveGrid1;
}

}  // namespace corv
