// The game's opponent against the plain version that follows the written rules line by line:
// the same decisions, registers, grids and picture on positions from seeded random play.
#include <gtest/gtest.h>

#include "opponent/compare.h"
#include "opponent/random_play.h"
#include "opponent/reference_opponent.h"

namespace corv {
namespace {

// Random character grids: free and used points, open and crossed cells, an optional left goal
// column, a start anywhere a search can start from.
TEST(FastVsPlain, ReplySearchOnRandomGrids) {
  test::Rng rng(20240611);
  const int cases = static_cast<int>(test::EnvCount("CORVANTA_COMPARE_GRIDS", 20000));
  auto f = test::NewForm();
  for (int n = 0; n < cases; ++n) {
    const int density = 20 + rng.Below(70);
    AiGrid g{};
    for (int r = 1; r <= 15; ++r)
      for (int c = 1; c <= 15; ++c) {
        static constexpr char kUsed[4] = {'3', '2', '1', '0'};
        g.SetPoint(r, c, rng.Below(100) < density ? '8' : kUsed[rng.Below(4)]);
        g.SetCentre(r, c, rng.Below(100) < density ? '0' : kUsed[rng.Below(3)]);
      }
    f->MoveGrid3 = g;
    f->LeftGoalColumn = static_cast<std::uint8_t>(rng.Below(3) == 0 ? 40 : 1 + rng.Below(15));
    f->Move3Col = static_cast<std::int8_t>(5 + rng.Below(7));
    f->Move3Row = static_cast<std::int8_t>(5 + rng.Below(7));
    Game& fast = *f;
    fast.ReplyMinDX = 120;
    ref::Opponent o;
    o.MoveGrid3 = ref::FromAiGrid(g);
    struct { std::int32_t min; int safe, has2, has3; } plain{};
    {
      Game p = fast;
      o.ReplySearch(p);
      plain = {p.ReplyMinDX, p.ReplySafe, p.ReplyHas2, p.ReplyHas3};
    }
    fast.dfutm74();
    ASSERT_EQ(fast.ReplyMinDX, plain.min) << "case " << n;
    ASSERT_EQ(fast.ReplySafe, plain.safe) << "case " << n;
    ASSERT_EQ(fast.ReplyHas2, plain.has2) << "case " << n;
    ASSERT_EQ(fast.ReplyHas3, plain.has3) << "case " << n;
  }
}

// Before every input that would let the computer move, both versions play the turn on copies
// of the game; the free kick is compared on its own every so often (it only kicks when the
// ball is blocked, and draws the corner pictures otherwise).
void CompareOnRandomPlay(bool advanced, std::uint64_t seed) {
  test::Rng rng(seed);
  const std::uint64_t wanted = test::EnvCount("CORVANTA_COMPARE_TURNS", 150);
  auto f = test::NewForm();
  std::uint64_t turns = 0, kicks = 0;
  for (std::uint64_t input = 0; turns < wanted && input < wanted * 200; ++input) {
    if (test::ComputerWouldMove(*f)) {
      Game fast = *f, plain = *f;
      if (fast.MoveTally == 0 && fast.StepsInTurn == 0 && !(fast.Side == kAqua && fast.BallFree == 1)) {
        // Space rule 2 (tried when rule 1 does not apply) hands the turn over first.
        fast.Side = plain.Side = kAqua;
        fast.TurnCount = plain.TurnCount = 1;
        fast.KickoffGiven = plain.KickoffGiven = 1;
      }
      fast.dfutm54();
      ref::ReferenceTurn(plain);
      ASSERT_EQ(test::Differences(fast, plain), "") << "seed " << seed << " input " << input;
      ++turns;
    } else if (input % 7 == 0 && f->OnTitleScreen == 0 && f->RallyOver == 0) {
      Game fast = *f, plain = *f;
      fast.Side = plain.Side = kAqua;
      fast.picture.PenColor = plain.picture.PenColor = clAqua;
      fast.BallX = plain.BallX = f->FromX;
      fast.BallY = plain.BallY = f->FromY;
      fast.dfutm64();
      ref::ReferenceKick(plain);
      ASSERT_EQ(test::Differences(fast, plain), "") << "seed " << seed << " input " << input;
      ++kicks;
    }
    test::RandomInput(*f, rng, advanced);
  }
  EXPECT_GE(turns, wanted);
}

TEST(FastVsPlain, NoviceRandomPlay) { CompareOnRandomPlay(false, 11); }
TEST(FastVsPlain, AdvancedRandomPlay) { CompareOnRandomPlay(true, 12); }

}  // namespace
}  // namespace corv
