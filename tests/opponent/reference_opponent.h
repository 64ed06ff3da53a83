#pragma once
// A plain version of the computer opponent that follows the written rules line by line: grids
// as 30 length-prefixed texts, whole-grid copies at every level, the reply search enumerating
// every reply. The game's own version must make the same decisions; the tests compare them.
#include <cstdint>
#include <vector>

#include "parts.h"

namespace corv::ref {

// A short text of capacity 32 with 1-based characters; reads outside its length give "0".
struct Text {
  std::uint8_t len = 0;
  char s[33] = {};
  char At(int i) const { return i >= 1 && i <= len ? s[i] : kOtherPoint; }
  void Set(int i, char c) {
    if (i >= 1 && i <= len) s[i] = c;
  }
  void Append(char c) {
    if (len < 32) s[++len] = c;
  }
};

// Texts 1..30: points row R is text 2R - 1, centres row R is text 2R.
struct Grid {
  Text t[31];
  char P(int r, int c) const { return r >= 1 && r <= 15 ? t[2 * r - 1].At(c) : kOtherPoint; }
  char Q(int r, int c) const { return r >= 1 && r <= 15 ? t[2 * r].At(c) : kOtherPoint; }
  void SetP(int r, int c, char ch) {
    if (r >= 1 && r <= 15) t[2 * r - 1].Set(c, ch);
  }
  void SetQ(int r, int c, char ch) {
    if (r >= 1 && r <= 15) t[2 * r].Set(c, ch);
  }
  void Empty() {
    for (int i = 1; i <= 30; ++i) t[i].len = 0;
  }
};

void CopyGrid(const Grid& from, Grid& to);  // text by text, lengths included
// Step test of the table, with displacement out-parameters; false changes nothing.
bool StepTest(Grid& g, int& col, int& row, int dir, int& dx, int& dy);
bool FreeNeighbourTest(const Grid& g, int col, int row);
AiGrid ToAiGrid(const Grid& g);
Grid FromAiGrid(const AiGrid& g);

struct Opponent {
  Grid LineGrid1, LineGrid2, LineGrid3, ReplyGrid1, ReplyGrid2, ReplyGrid3, BaseGrid;
  Grid KickGrid;  // the free kick's window around the end of a ray
  std::uint64_t ReplySteps = 0;  // step tests made by the reply search

  void ComputerTurn(Game& f);
  void FreeKick(Game& f);
  // The lime side's replies from (col, row) on `from`.
  void ReplySearch(Game& f, const Grid& from, int col, int row);
  void Snapshot(Game& f);

  // Copies the grids into the game's, so that they can be compared.
  void Export(Game& f) const;

 private:
  void Search(Game& f);
  void Score(Game& f);
  void Play(Game& f);
  void DrawLimeCorners(Game& f);
};

}  // namespace corv::ref

namespace corv::ref {

// Runs the plain version on `f`, starting from the game's own grids.
inline std::uint64_t ReferenceTurn(Game& f) {
  Opponent o;
  o.KickGrid = FromAiGrid(Computer(f).Inputs.KickGrid);
  o.BaseGrid = FromAiGrid(Computer(f).Inputs.BaseGrid);
  o.ComputerTurn(f);
  o.Export(f);
  return o.ReplySteps;
}

inline void ReferenceKick(Game& f) {
  Opponent o;
  o.KickGrid = FromAiGrid(Computer(f).Inputs.KickGrid);
  o.BaseGrid = FromAiGrid(Computer(f).Inputs.BaseGrid);
  o.FreeKick(f);
  o.Export(f);
}

}  // namespace corv::ref
