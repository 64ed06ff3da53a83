// The Expert's lattice model against the game itself: at positions from random and purposeful
// play, every neighbour step and every landing point is clicked on a copy of the game, and what
// the game did must be what the model says, down to every point and cell read again from the
// picture afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game_fixture.h"
#include "opponent/expert_search.h"
#include "opponent/lattice.h"
#include "replay/random_input.h"
#include "replay/rng.h"
#include "replay/trace.h"

namespace corv {
namespace {

using testing::TestGame;

struct Tally {
  int positions = 0, steps = 0, kicks = 0, goals = 0, stuck = 0;
  // Shown with --gtest_output: how much of the game a run went through.
  void Record() const {
    ::testing::Test::RecordProperty("positions", positions);
    ::testing::Test::RecordProperty("steps", steps);
    ::testing::Test::RecordProperty("kicks", kicks);
    ::testing::Test::RecordProperty("goals", goals);
    ::testing::Test::RecordProperty("stuck", stuck);
  }
};

std::string Where(const LatticePosition& p, int dir) {
  return "ball (" + std::to_string(p.Board.BallCol) + ", " + std::to_string(p.Board.BallRow) +
         ") dir " + std::to_string(dir) + (p.Phase == TurnPhase::Kick ? " kick" : " step");
}

// Whether a person (or, for aqua in an Expert match, the Expert) may click for the side to act.
bool Actionable(const Game& g) {
  const MatchState& m = g.State();
  if (m.OnTitleScreen || m.RallyOver || g.Ended()) return false;
  if (m.FreeKickActive) return true;
  return m.BallFree;
}

// Clicks every neighbour (or landing point) on a copy and compares with the model.
void CheckPosition(const Game& g, Tally& tally) {
  const MatchState& m = g.State();
  const LatticePosition model = GameTestAccess::ExpertView(g);
  ++tally.positions;
  for (int d = 1; d <= kDirections; ++d) {
    Game copy = g;
    MatchState& cm = GameTestAccess::Match(copy);
    // The old levels' own kick would follow a stuck person at once; as in 2 Player the game
    // then offers the kick, which is what the model describes.
    if (cm.Mode != GameMode::Expert) cm.Mode = GameMode::TwoPlayer;
    std::int32_t x, y;
    bool expected;
    if (model.Phase == TurnPhase::Kick) {
      const int n = model.Board.RayLength(d);
      x = 16 * (model.Board.BallCol + n * kRayCol[d]) - 320;
      y = 16 * (model.Board.BallRow + n * kRayRow[d]) - 224;
      ASSERT_EQ(x, GameTestAccess::Landing(g).EndX(d)) << Where(model, d);
      ASSERT_EQ(y, GameTestAccess::Landing(g).EndY(d)) << Where(model, d);
      expected = n > 0;
    } else {
      x = m.FromX + 16 * kRayCol[d];
      y = m.FromY + 16 * kRayRow[d];
      expected = model.Board.CanStep(d);
    }
    const bool byComputer = m.Mode == GameMode::Expert && model.Actor() == Side::Aqua;
    const int goalsBefore = cm.LimeGoals + cm.AquaGoals;
    GameTestAccess::EngineClick(copy, 320 + x, 224 + y, byComputer);
    const bool moved = cm.LimeGoals + cm.AquaGoals != goalsBefore || cm.FromX != m.FromX || cm.FromY != m.FromY;
    ASSERT_EQ(moved, expected) << Where(model, d);
    if (!moved) continue;
    model.Phase == TurnPhase::Kick ? ++tally.kicks : ++tally.steps;
    LatticePosition after = model;
    const ActionResult result = PlayAction(after, d);
    if (cm.LimeGoals + cm.AquaGoals != goalsBefore) {
      ++tally.goals;
      ASSERT_EQ(result, cm.LimeGoals > m.LimeGoals ? ActionResult::LimeGoal : ActionResult::AquaGoal)
          << Where(model, d);
      continue;
    }
    ASSERT_EQ(result, ActionResult::Play) << Where(model, d);
    ASSERT_EQ(cm.FreeKickActive, after.Phase == TurnPhase::Kick) << Where(model, d);
    tally.stuck += cm.FreeKickActive;
    ASSERT_EQ(cm.Side, after.ToMove) << Where(model, d);
    if (!cm.FreeKickActive) {
      ASSERT_EQ(cm.StepsInTurn, after.StepsInTurn) << Where(model, d);
    }
    // The picture after the click, read again, is the board the model made.
    const LatticeBoard reread = GameTestAccess::ExpertView(copy).Board;
    ASSERT_EQ(reread.BallCol, after.Board.BallCol) << Where(model, d);
    ASSERT_EQ(reread.BallRow, after.Board.BallRow) << Where(model, d);
    for (int r = 0; r < kLatticeRows; ++r) {
      ASSERT_EQ(reread.StepFree[r], after.Board.StepFree[r]) << Where(model, d) << " row " << r;
      ASSERT_EQ(reread.TestFree[r], after.Board.TestFree[r]) << Where(model, d) << " row " << r;
      ASSERT_EQ(reread.Open[r], after.Board.Open[r]) << Where(model, d) << " row " << r;
    }
  }
}

// A pocket at the top edge, made by 2 Player clicks: the ball on lattice point (1, 1), lime on
// its second step, and the point below, (1, 2), still free but hemmed in: (1, 3) and (2, 2) used,
// both diagonals out of it crossed, the border on its left. A step into it leaves lime stuck,
// and the kick straight up lands back on (1, 1), one point short of the border.
std::string TopEdgePocket() {
  std::string s = "key F2\nkey Space\n";  // aqua opens, so the step into the pocket is lime's
  int x = 0, y = 0;
  auto click = [&](int dx, int dy) {
    x += dx;
    y += dy;
    s += "down left " + std::to_string(320 + x) + " " + std::to_string(224 + y) + "\n";
  };
  for (int k = 0; k < 10; ++k) click(-16, -16);
  for (int k = 0; k < 9; ++k) click(-16, 0);
  click(0, -16);
  click(16, -16);
  click(-16, -16);
  return s;
}
constexpr int kIntoPocketX = 16, kIntoPocketY = 32;

TEST(LatticeModel, AgreesWithTheGameInAPocketAtTheTopEdge) {
  TestGame t;
  Game& g = *t;
  t.Run(TopEdgePocket());
  ASSERT_EQ(g.State().Side, Side::Lime);
  ASSERT_TRUE(GameTestAccess::ExpertView(g).Board.CanStep(6));
  Tally tally;
  CheckPosition(g, tally);  // the step into the pocket among the others
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  EXPECT_EQ(tally.stuck, 1);
  t.Run("down left 16 32");
  ASSERT_TRUE(g.State().FreeKickActive);
  CheckPosition(g, tally);  // every kick out of it, the one straight back up among them
  EXPECT_GE(tally.kicks, 3);
}

// In the computer's matches a person's step into the pocket is taken, the computer kicks out of
// it within the same click, and lime moves next, free; a kick straight back leaves the ball on
// the point the step started from, with the pocket's point used all the same.
TEST(LatticeModel, TheComputerKicksOutOfThePocketAndLimeMovesOn) {
  {
    TestGame t;
    Game& g = *t;
    t.Run(TopEdgePocket());
    const MatchState& m = g.State();
    const std::int32_t fromX = m.FromX, fromY = m.FromY;
    const std::uint64_t before = GameTestAccess::ExpertView(g).Board.Fingerprint();
    t.Run("down left 16 32");
    const LandingPoints& landing = GameTestAccess::Landing(g);
    ASSERT_EQ(landing.EndX(2), fromX);
    ASSERT_EQ(landing.EndY(2), fromY);
    t.Run("down left " + std::to_string(320 + fromX) + " " + std::to_string(224 + fromY));
    EXPECT_EQ(m.FromX, fromX);
    EXPECT_EQ(m.FromY, fromY);
    EXPECT_FALSE(m.FreeKickActive);
    EXPECT_NE(GameTestAccess::ExpertView(g).Board.Fingerprint(), before);
  }
  std::vector<GameMode> modes = {GameMode::Expert};
  for (int level = 1; level <= kLevelCount; ++level) modes.push_back(LevelMode(level));
  for (GameMode mode : modes) {
    SCOPED_TRACE(GameModeName(mode));
    TestGame t;
    Game& g = *t;
    t.Run(TopEdgePocket());
    MatchState& m = GameTestAccess::Match(g);
    m.Mode = mode;
    m.MenuChoice = 4;
    g.OnMouseDown(MouseButton::Left, kIntoPocketX, kIntoPocketY);
    const LatticePosition after = GameTestAccess::ExpertView(g);
    EXPECT_FALSE(LatticeBoard::Bit(after.Board.StepFree, 1, 2));
    EXPECT_FALSE(after.Board.BallCol == 1 && after.Board.BallRow == 2);
    EXPECT_FALSE(m.FreeKickActive);
    EXPECT_EQ(m.Side, Side::Lime);
    EXPECT_EQ(m.StepsInTurn, 0);
    EXPECT_FALSE(after.Board.Blocked());
  }
}

// Random inputs in every mode (Expert too): positions of every kind, the old levels' pictures
// among them.
TEST(LatticeModel, AgreesWithTheGameUnderRandomPlay) {
  Tally tally;
  const int modeKeys[] = {112, 113, 114, 115};
  for (int game = 0; game < 8; ++game) {
    TestGame t;
    Game& g = *t;
    Rng rng(1000 + game);
    const int key = modeKeys[game % 4];
    for (int i = 0; i < 700 && !g.Ended(); ++i) {
      if (Actionable(g) && i % 3 == 0) {
        CheckPosition(g, tally);
        if (::testing::Test::HasFatalFailure()) return;
      }
      ApplyEvent(g, RandomEvent(g, rng, key, /*leave=*/false));
    }
  }
  tally.Record();
  EXPECT_GT(tally.positions, 1000);
  EXPECT_GT(tally.kicks, 50);
  EXPECT_GT(tally.stuck, 20);
  EXPECT_GT(tally.goals, 5);
}

// The Expert's own play on both sides, and the Expert's search as lime against Advanced: the
// positions a strong player reaches, crowded fields and kicks near the goals.
TEST(LatticeModel, AgreesWithTheGameUnderPurposefulPlay) {
  Tally tally;
  for (int mode : {115, 114}) {
    TestGame t;
    Game& g = *t;
    GameTestAccess::ExpertOf(g).Search.NodeBudget = 2000;
    ExpertSearch lime;
    lime.NodeBudget = 2000;
    g.OnKey(mode);
    const MatchState& m = g.State();
    for (int i = 0; i < 900 && m.LimeGoals + m.AquaGoals < 6; ++i) {
      if (m.RallyOver) {
        g.OnKey(13);
        continue;
      }
      if (Actionable(g)) {
        CheckPosition(g, tally);
        if (::testing::Test::HasFatalFailure()) return;
      }
      const LatticePosition view = GameTestAccess::ExpertView(g);
      if (!m.FreeKickActive && m.Side == Side::Aqua) {
        g.OnKey(32);
        continue;
      }
      const ExpertChoice c = lime.Choose(view, Side::Lime);
      const int dir = view.Phase == TurnPhase::Kick ? c.KickDir : c.Steps[0];
      if (dir == 0) break;
      const int n = view.Phase == TurnPhase::Kick ? view.Board.RayLength(dir) : 1;
      g.OnMouseDown(MouseButton::Left, 320 + m.FromX + 16 * n * kRayCol[dir],
                    224 + m.FromY + 16 * n * kRayRow[dir]);
    }
  }
  tally.Record();
  EXPECT_GT(tally.positions, 300);
  EXPECT_GT(tally.steps, 500);
}

}  // namespace
}  // namespace corv
