#include <gtest/gtest.h>

#include "game_fixture.h"

namespace corv {
namespace {

using testing::TestGame;

struct KeyPixel {
  int x, y;
  Color expected;
  bool equal;  // false: the pixel must NOT have that colour
};

TEST(Field, EmptyFieldKeyPixels) {
  TestGame g;
  Pic(g).BrushColor = clBlack;
  Pic(g).Rectangle(0, 0, 641, 481);
  DrawEmptyField(Pic(g));
  const KeyPixel cases[] = {
      {320, 224, clSilver, true}, {319, 223, clSilver, true}, {0, 224, clSilver, true},
      {640, 224, clSilver, true}, {0, 100, clBlue, true},     {640, 100, clBlue, true},
      {100, 0, clBlue, true},     {100, 1, clBlue, true},     {100, 478, clBlue, true},
      {100, 479, clBlue, true},   {100, 480, clSilver, true}, {8, 8, clBlack, true},
      {0, 180, clSilver, true},   {0, 284, clSilver, true},   {0, 179, clSilver, false},
      {0, 285, clSilver, false},  {640, 180, clSilver, true}, {640, 285, clSilver, false},
      // Posts: the goal-line points y = 176 and 288 are never free.
      {0, 176, clSilver, false},  {0, 288, clSilver, false},  {640, 176, clSilver, false},
      {640, 288, clSilver, false}, {639, 175, clSilver, false},
  };
  for (const KeyPixel& k : cases) {
    if (k.equal)
      EXPECT_EQ(g.Px(k.x, k.y), k.expected) << k.x << "," << k.y;
    else
      EXPECT_NE(g.Px(k.x, k.y), k.expected) << k.x << "," << k.y;
  }
  EXPECT_EQ(g.Px(-1, 224), clInvalid);
  EXPECT_EQ(g.Px(641, 224), clInvalid);
  EXPECT_EQ(Pic(g).PenColor, clSilver);
  EXPECT_EQ(Pic(g).BrushColor, clBlue);
}

class Marker : public ::testing::TestWithParam<std::pair<int, int>> {};

// Save, draw (twice) and restore give the picture back exactly, also where the marker area
// sticks out of the picture.
TEST_P(Marker, SaveDrawRestoreIsExact) {
  TestGame g;
  g.Run("key F2");
  Game& f = *g;
  GameTestAccess::RestoreUnderMarker(f);  // take the rally's marker away first
  const auto clean = Pic(f).Hash();
  Match(f).MarkerX = GetParam().first;
  Match(f).MarkerY = GetParam().second;
  const int px = 320 + Match(f).MarkerX, py = 224 + Match(f).MarkerY;
  const Color lower_left = g.Px(px - 1, py), lower_right = g.Px(px, py);
  GameTestAccess::SaveUnderMarker(f);
  GameTestAccess::DrawMarker(f);
  GameTestAccess::DrawMarker(f);
  EXPECT_NE(Pic(f).Hash(), clean);
  // The lower row of the point block stays readable under the marker.
  EXPECT_EQ(g.Px(px - 1, py), lower_left);
  EXPECT_EQ(g.Px(px, py), lower_right);
  if (px - 2 >= 0) {
    EXPECT_EQ(g.Px(px - 2, py), clRed);
  }
  if (px - 3 < 0) {
    EXPECT_EQ(MarkerOf(f).Under(26), clInvalid);
  }
  GameTestAccess::RestoreUnderMarker(f);
  EXPECT_EQ(Pic(f).Hash(), clean);
}

INSTANTIATE_TEST_SUITE_P(Points, Marker,
                         ::testing::Values(std::pair{16, -32}, std::pair{-320, 0},
                                           std::pair{320, 0}, std::pair{0, -224},
                                           std::pair{0, 256}, std::pair{-320, 256}));

TEST(Marker, FreshRallyCoversTheKickoffSpot) {
  TestGame g;
  g.Run("key F2");
  Game& f = *g;
  for (int s = 0; s < 4; ++s) EXPECT_EQ(MarkerOf(f).Under(s), clLime) << s;
  EXPECT_EQ(g.Px(318, 224), clRed);
  EXPECT_EQ(g.Px(320, 224), clLime);
}

}  // namespace
}  // namespace corv
