/*
 * Paints the title over the shared picture, the same one the turn engine reads pixels from, so a
 * pitch drawn there is lost. The goals and the menu choice are read but left unchanged.
 */
#include <string>

#include "game/game.h"
#include "game/menu.h"
#include "game/score.h"

namespace corv {

void Game::ShowTitleScreen() {
  Canvas& c = picture_;
  c.PenColor = clBlack;
  c.BrushColor = clBlack;
  c.Rectangle(0, 0, 641, 481);
  c.FontColor = clWhite;
  c.FontSize = 90;
  c.TextOut(40, 30, "Corvanta");
  c.FontSize = 26;
  c.TextOut(210, 385, "  Version 3.2 ");
  c.FontColor = clAqua;
  c.TextOut(48, 310, "Use: S, Enter, Space and Arrow keys.");
  c.FontColor = clYellow;
  c.TextOut(80, 205, "    F1               F2               F3    ");
  c.TextOut(80, 235, " Novice       2 Player     Advanced ");
  c.FontSize = 18;
  c.FontColor = clRed;
  c.TextOut(60, 435, "Made by the Corvanta team, 2026");
  c.FontSize = 54;
  c.FontColor = clFuchsia;
  c.TextOut(488, 75, ScoreText(match_));
  // The mode marks sit in the frames; the chosen mode's is gold.
  constexpr int kMarkX[3] = {166, 341, 513};
  for (int x : kMarkX) c.Draw(x, 218, flags_.Plain);
  // Choices count from 1, so 2 draws over the plain mark at 341; 0 leaves all three plain.
  if (match_.MenuChoice >= 1 && match_.MenuChoice <= 3) c.Draw(kMarkX[match_.MenuChoice - 1], 218, flags_.Chosen);
  // CornerPictures completes a 2 Player kickoff only while this is false.
  match_.MatchStarted = false;
  match_.OnTitleScreen = true;
  match_.RallyOver = false;
  // The pen is still black from the background; without this the frames would not show.
  c.PenColor = clWhite;
  for (const MenuFrame& f : kMenuFrames) {
    c.MoveTo(f.left, kMenuTop);
    c.LineTo(f.right, kMenuTop);
    c.LineTo(f.right, kMenuBottom);
    c.LineTo(f.left, kMenuBottom);
    c.LineTo(f.left, kMenuTop);
  }
}

}  // namespace corv
