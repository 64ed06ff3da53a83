#include "game/game.h"

namespace corv {

void Game::SaveUnderMarker() {
  marker_.SaveUnder(picture_, kCentreX + match_.MarkerX, kCentreY + match_.MarkerY);
}

void Game::RestoreUnderMarker() {
  marker_.RestoreUnder(picture_, kCentreX + match_.MarkerX, kCentreY + match_.MarkerY);
}

void Game::DrawMarker() { marker_.Draw(picture_, kCentreX + match_.MarkerX, kCentreY + match_.MarkerY); }

// A repaint puts back the kickoff spot while no computer turn has been played, and the marker.
void Game::RedrawKickoffSpotAndMarker() {
  SetPenAndBrush(picture_, clLime);
  if (match_.MoveTally == 0) picture_.Ellipse(316, 220, 324, 228);
  RestoreUnderMarker();
  DrawMarker();
}

}  // namespace corv
