// The Expert's lattice model against the game itself: at positions from random and purposeful
// play, every neighbour step and every landing point is clicked on a copy of the game, and what
// the game did must be what the model says, down to every point and cell read again from the
// picture afterwards.
#include <gtest/gtest.h>

#include <string>

#include "game_fixture.h"
#include "opponent/expert_search.h"
#include "opponent/lattice.h"
#include "replay/random_input.h"
#include "replay/rng.h"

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
