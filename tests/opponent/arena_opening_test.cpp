// The arena's rallies open with a random line of lime's first turn: its openings must be whole
// lines, safe for lime, and many, or a match of ten rallies replays a handful of the same ones.
#include <gtest/gtest.h>

#include <set>

#include "../../tools/arena_lines.h"
#include "game_fixture.h"

namespace corv {
namespace {

using testing::TestGame;

TEST(ArenaOpening, IsAWholeSafeLineAndTheyDiffer) {
  TestGame t;
  t.Run("key F4");
  const LatticePosition kickoff = GameTestAccess::ExpertView(*t);
  ASSERT_EQ(kickoff.Actor(), Side::Lime);
  std::set<std::uint64_t> ends;
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    Rng rng(seed);
    arena::Line l{};
    ASSERT_TRUE(arena::ChooseLine(kickoff, rng, true, 0x1FE, l));
    LatticePosition p = kickoff;
    for (int i = 0; i < l.count; ++i) ASSERT_EQ(PlayAction(p, l.steps[static_cast<std::size_t>(i)]), ActionResult::Play);
    // Three steps, after which aqua steps: lime neither scored against itself nor got stuck.
    EXPECT_EQ(l.count, 3);
    EXPECT_EQ(p.Actor(), Side::Aqua);
    EXPECT_EQ(p.Phase, TurnPhase::Steps);
    EXPECT_FALSE(l.blockable);
    ends.insert(p.Board.Fingerprint());
  }
  // A random first step alone gives eight openings at most.
  EXPECT_GT(ends.size(), 40u);
}

}  // namespace
}  // namespace corv
