#pragma once
#include <array>
#include <cstdint>

namespace corv {

// What a grid cell holds. Points: free, lime, aqua (or reached by a planned step), border, other.
// Centres (of the cell right of and below a point): open (black), anything else blocks diagonals.
// The characters are those of the snapshot's texts; the search board compares them bytewise.
constexpr char kFreePoint = '8';
constexpr char kLimePoint = '2';
constexpr char kAquaPoint = '3';
constexpr char kBorderPoint = '1';
constexpr char kOtherPoint = '0';
constexpr char kOpenCentre = '0';
constexpr char kCrossedCentre = '3';

// The window column of the left goal line when it is not in the window.
constexpr std::uint8_t kNoGoalColumn = 40;

// One of the computer's character grids: the 15 x 15 window of lattice points around the ball
// as the snapshot read it. Rows and columns are numbered 1..15; the ball stands at (8, 8).
struct AiGrid {
  std::array<std::array<char, 15>, 15> Points{};
  std::array<std::array<char, 15>, 15> Centres{};

  // Reads outside the window give kOtherPoint: such a point is never free.
  char Point(int row, int col) const { return In(row, col) ? Points[row - 1][col - 1] : kOtherPoint; }
  char Centre(int row, int col) const { return In(row, col) ? Centres[row - 1][col - 1] : kOtherPoint; }
  void SetPoint(int row, int col, char c) {
    if (In(row, col)) Points[row - 1][col - 1] = c;
  }
  void SetCentre(int row, int col, char c) {
    if (In(row, col)) Centres[row - 1][col - 1] = c;
  }
  static bool In(int row, int col) { return row >= 1 && row <= 15 && col >= 1 && col <= 15; }

  bool operator==(const AiGrid&) const = default;
};

// Direction codes 1 right, 2 up right, 3 down right, 4 up, 5 down, 6 up left, 7 down left,
// 8 left, as window steps (columns right, rows down). Code 0 is no direction.
constexpr std::array<int, 9> kStepCol = {0, 1, 1, 1, 0, 0, -1, -1, -1};
constexpr std::array<int, 9> kStepRow = {0, 0, -1, 1, -1, 1, -1, 1, 0};
// The same steps in pixels, as the displacement registers hold them.
constexpr std::array<std::int8_t, 9> kStepDX = {0, 16, 16, 16, 0, 0, -16, -16, -16};
constexpr std::array<std::int8_t, 9> kStepDY = {0, 0, -16, 16, -16, 16, -16, 16, 0};

inline bool IsDirection(int dir) { return dir >= 1 && dir <= 8; }

// The character a pixel colour stands for in the snapshot of a computer turn.
char ColourChar(std::uint32_t colour);

}  // namespace corv
