/*
 * Paints the title screen over the whole picture and puts the match flags into their title values.
 * Later drawing covers earlier drawing, so the black fill comes first and the chosen flag follows
 * the plain one at the same place. The goals are shown but not reset here.
 */
#include <string>

#include "game/game.h"

namespace corv {

void Game::dd01() {
  Canvas& c = picture;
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
  LimeScoreText = std::to_string(LimeGoals);
  AquaScoreText = std::to_string(AquaGoals);
  // The aqua side's goals stand left of the colon.
  c.TextOut(488, 75, AquaScoreText + ":" + LimeScoreText);
  c.Draw(166, 218, PlainFlagBmp);
  c.Draw(341, 218, PlainFlagBmp);
  c.Draw(513, 218, PlainFlagBmp);
  // Any other MenuChoice leaves all three flags plain.
  if (MenuChoice == 1) c.Draw(166, 218, ChosenBmp);
  if (MenuChoice == 2) c.Draw(341, 218, ChosenBmp);
  if (MenuChoice == 3) c.Draw(513, 218, ChosenBmp);
  // With RallyOver at 0, a key or click must pick a mode before a rally starts, and StartRally
  // then resets the match.
  MatchStarted = 0;
  OnTitleScreen = 1;
  RallyOver = 0;
  // The frames lie exactly on the strict bounds of the menu click zones.
  c.PenColor = clWhite;
  for (const auto& [x1, x2] : {std::pair{65, 215}, std::pair{225, 390}, std::pair{400, 565}}) {
    c.MoveTo(x1, 195);
    c.LineTo(x2, 195);
    c.LineTo(x2, 295);
    c.LineTo(x1, 295);
    c.LineTo(x1, 195);
  }
}

}  // namespace corv
