#pragma once
#include <initializer_list>
#include <utility>

#include "game_fixture.h"

namespace corv::testing {

// Marks a lattice point as used by painting its 2 x 2 block.
inline void UsePoint(Game& f, int bx, int by, Color c = clLime) {
  const int x = SX(bx), y = SY(by);
  for (auto [dx, dy] : {std::pair{-1, -1}, {-1, 0}, {0, -1}, {0, 0}}) Pic(f).SetPixel(x + dx, y + dy, c);
}

// Marks the cell whose upper-left point is (bx, by) as crossed by a diagonal.
inline void CrossCell(Game& f, int bx, int by, Color c = clLime) {
  const int x = SX(bx), y = SY(by);
  for (auto [dx, dy] : {std::pair{7, 7}, {8, 7}, {7, 8}, {8, 8}}) Pic(f).SetPixel(x + dx, y + dy, c);
}

// Puts the ball (and the cursor) on (bx, by), moving the marker along as the engine would.
inline void MoveBallTo(Game& f, int bx, int by) {
  GameTestAccess::RestoreUnderMarker(f);
  Match(f).MarkerX = Match(f).FromX = bx;
  Match(f).MarkerY = Match(f).FromY = by;
  GameTestAccess::SaveUnderMarker(f);
  GameTestAccess::DrawMarker(f);
}

// Uses the eight neighbours of (bx, by) except those listed in `open`.
inline void UseNeighbours(Game& f, int bx, int by, std::initializer_list<std::pair<int, int>> open = {}) {
  for (int dy = -16; dy <= 16; dy += 16)
    for (int dx = -16; dx <= 16; dx += 16) {
      if (dx == 0 && dy == 0) continue;
      bool keep = false;
      for (auto o : open) keep = keep || (o.first == dx && o.second == dy);
      if (!keep) UsePoint(f, bx + dx, by + dy);
    }
}

inline int CountColour(const Game& f, Color c) {
  int n = 0;
  for (Color p : Pic(f).Pixels()) n += p == c;
  return n;
}

// A click on lattice offset (bx, by).
inline std::string ClickAt(int bx, int by) {
  return "down left " + std::to_string(SX(bx)) + " " + std::to_string(SY(by)) + "\n";
}

}  // namespace corv::testing
