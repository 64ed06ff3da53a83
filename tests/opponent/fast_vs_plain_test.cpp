// The game's opponent against the plain version that follows the written rules line by line:
// the same decisions, registers, grids and picture on positions from seeded random play.
#include <gtest/gtest.h>

#include "parts.h"
#include "opponent/compare.h"
#include "opponent/random_play.h"
#include "opponent/reference_opponent.h"

namespace corv {
namespace {

// Random character grids: free and used points, open and crossed cells, an optional left goal
// column, a start anywhere a search can start from.
TEST(FastVsPlain, ReplySearchOnRandomGrids) {
  Rng rng(20240611);
  const int cases = static_cast<int>(test::EnvCount("CORVANTA_COMPARE_GRIDS", 20000));
  auto f = test::NewTestGame();
  for (int n = 0; n < cases; ++n) {
    const int density = 20 + rng.Below(70);
    AiGrid g{};
    for (int r = 1; r <= 15; ++r)
      for (int c = 1; c <= 15; ++c) {
        static constexpr char kUsed[4] = {kAquaPoint, kLimePoint, kBorderPoint, kOtherPoint};
        g.SetPoint(r, c, rng.Below(100) < density ? kFreePoint : kUsed[rng.Below(4)]);
        g.SetCentre(r, c, rng.Below(100) < density ? kOpenCentre : kUsed[rng.Below(3)]);
      }
    Computer(f).Inputs.KickGrid = g;
    Computer(f).Inputs.LeftGoalColumn = static_cast<std::uint8_t>(rng.Below(3) == 0 ? kNoGoalColumn : 1 + rng.Below(15));
    Computer(f).Scratch.Trial[2].Col = static_cast<std::int8_t>(5 + rng.Below(7));
    Computer(f).Scratch.Trial[2].Row = static_cast<std::int8_t>(5 + rng.Below(7));
    Game& fast = *f;
    Computer(fast).Scratch.Reply.MinDX = 120;
    ref::Opponent o;
    o.LineGrid3 = ref::FromAiGrid(g);
    struct { std::int32_t min; int safe, has2, has3; } plain{};
    {
      Game p = fast;
      o.ReplySearch(p, o.LineGrid3, Computer(p).Scratch.Trial[2].Col, Computer(p).Scratch.Trial[2].Row);
      plain = {Computer(p).Scratch.Reply.MinDX, Computer(p).Scratch.Reply.Safe, Computer(p).Scratch.Reply.Has2, Computer(p).Scratch.Reply.Has3};
    }
    Computer(fast).JudgeReplies(Computer(fast).Inputs.KickGrid, Computer(fast).Scratch.Trial[2].Col, Computer(fast).Scratch.Trial[2].Row);
    ASSERT_EQ(Computer(fast).Scratch.Reply.MinDX, plain.min) << "case " << n;
    ASSERT_EQ(Computer(fast).Scratch.Reply.Safe, plain.safe) << "case " << n;
    ASSERT_EQ(Computer(fast).Scratch.Reply.Has2, plain.has2) << "case " << n;
    ASSERT_EQ(Computer(fast).Scratch.Reply.Has3, plain.has3) << "case " << n;
  }
}

// Before every input that would let the computer move, both versions play the turn on copies
// of the game; the free kick is compared on its own every so often (it only kicks when the
// ball is blocked, and draws the corner pictures otherwise).
void CompareOnRandomPlay(bool advanced, std::uint64_t seed) {
  Rng rng(seed);
  const std::uint64_t wanted = test::EnvCount("CORVANTA_COMPARE_TURNS", 150);
  auto f = test::NewTestGame();
  std::uint64_t turns = 0, kicks = 0;
  for (std::uint64_t input = 0; turns < wanted && input < wanted * 200; ++input) {
    if (test::ComputerWouldMove(*f)) {
      Game fast = *f, plain = *f;
      if (Match(fast).MoveTally == 0 && Match(fast).StepsInTurn == 0 && !(Match(fast).Side == Side::Aqua && Match(fast).BallFree == 1)) {
        // Space rule 2 (tried when rule 1 does not apply) hands the turn over first.
        Match(fast).Side = Match(plain).Side = Side::Aqua;
        Match(fast).TurnCount = Match(plain).TurnCount = 1;
        Match(fast).KickoffGiven = Match(plain).KickoffGiven = 1;
      }
      Computer(fast).PlayTurn(PitchOf(fast));
      ref::ReferenceTurn(plain);
      ASSERT_EQ(test::Differences(fast, plain), "") << "seed " << seed << " input " << input;
      ++turns;
    } else if (input % 7 == 0 && Match(f).OnTitleScreen == 0 && Match(f).RallyOver == 0) {
      Game fast = *f, plain = *f;
      Match(fast).Side = Match(plain).Side = Side::Aqua;
      Pic(fast).PenColor = Pic(plain).PenColor = clAqua;
      Match(fast).MarkerX = Match(plain).MarkerX = Match(f).FromX;
      Match(fast).MarkerY = Match(plain).MarkerY = Match(f).FromY;
      Computer(fast).PlayFreeKick(PitchOf(fast));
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
