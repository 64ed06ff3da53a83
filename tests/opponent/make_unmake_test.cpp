// The search's make/unmake and its incremental keys against the model's plain rules, the search
// against itself on the mirrored board, and the benchmark's lean generator against the model,
// from the boards of the kept Expert matches.
#include <gtest/gtest.h>

#include <vector>

#include "../../bench/turn_positions.h"
#include "../../bench/turn_reference.h"
#include "opponent/expert_search.h"
#include "opponent/fixture.h"

namespace corv {
namespace {

bool Same(const LatticePosition& a, const LatticePosition& b) {
  return a.Board.StepFree == b.Board.StepFree && a.Board.TestFree == b.Board.TestFree &&
         a.Board.Open == b.Board.Open && a.Board.Blue == b.Board.Blue && a.Board.BallCol == b.Board.BallCol &&
         a.Board.BallRow == b.Board.BallRow && a.ToMove == b.ToMove && a.Phase == b.Phase &&
         a.StepsInTurn == b.StepsInTurn;
}

std::vector<int> Possible(const LatticePosition& p) {
  std::vector<int> dirs;
  for (int d = 1; d <= kDirections; ++d)
    if (p.Phase == TurnPhase::Kick ? p.Board.RayLength(d) > 0 : p.Board.CanStep(d)) dirs.push_back(d);
  return dirs;
}

// Starts: the boards of the kept Expert matches, every fourth.
std::vector<LatticePosition> Starts() {
  std::vector<LatticePosition> out;
  const std::vector<LatticePosition> all = bench::ExpertCorpusPositions();
  for (std::size_t i = 0; i < all.size(); i += 4) out.push_back(all[i]);
  return out;
}

// Long random sequences (past the turn's end, through kicks, until a goal): after every action
// the made position is the one PlayAction gives on a copy and its kept key is the one worked
// out afresh; taken back action by action, every earlier position comes back exactly.
TEST(MakeUnmake, EqualsPlayingOnCopiesAndComesBackExactly) {
  Rng rng(26);
  RayTable rays;
  int actions = 0, kicks = 0;
  for (const LatticePosition& start : Starts()) {
    rays.Prepare(start.Board);
    for (int run = 0; run < 10; ++run) {
      LatticePosition made = start, copy = start;
      std::vector<LatticePosition> before;
      std::vector<ActionUndo> undos;
      std::vector<std::uint64_t> keys;
      std::uint64_t key = 0;
      for (int k = 0; k < 30; ++k) {
        const std::vector<int> dirs = Possible(copy);
        if (dirs.empty()) break;
        const int d = dirs[static_cast<std::size_t>(rng.Below(static_cast<int>(dirs.size())))];
        ASSERT_EQ(rays.Length(d, made.Board.BallCol, made.Board.BallRow), made.Board.RayLength(d));
        kicks += made.Phase == TurnPhase::Kick;
        before.push_back(made);
        keys.push_back(key);
        ActionUndo undo;
        const ActionResult a = MakeAction(made, d, rays.Length(d, made.Board.BallCol, made.Board.BallRow), undo);
        const ActionResult b = PlayAction(copy, d);
        ++actions;
        undos.push_back(undo);
        key ^= ExpertSearch::ChangeKey(undo);
        ASSERT_EQ(a, b);
        ASSERT_TRUE(Same(made, copy)) << "action " << k << " of run " << run;
        ASSERT_EQ(key, ExpertSearch::ChangesKey(start.Board, made.Board));
        if (a != ActionResult::Play) break;
      }
      while (!undos.empty()) {
        UnmakeAction(made, undos.back());
        key ^= ExpertSearch::ChangeKey(undos.back());
        undos.pop_back();
        ASSERT_TRUE(Same(made, before.back()));
        ASSERT_EQ(key, keys.back());
        before.pop_back();
        keys.pop_back();
      }
      ASSERT_TRUE(Same(made, start));
    }
  }
  EXPECT_GT(actions, 5000);
  EXPECT_GT(kicks, 20);
}

// The board seen from the other end: columns mirrored, the other side to move.
LatticePosition Mirrored(const LatticePosition& p) {
  auto reverse = [](std::uint64_t x, int width) {
    std::uint64_t y = 0;
    for (int c = 0; c < width; ++c)
      if (((x >> c) & 1u) != 0) y |= std::uint64_t{1} << (width - 1 - c);
    return y;
  };
  LatticePosition q = p;
  for (int r = 0; r < kLatticeRows; ++r) {
    q.Board.StepFree[r] = reverse(p.Board.StepFree[r], kLatticeCols);
    q.Board.TestFree[r] = reverse(p.Board.TestFree[r], kLatticeCols);
    q.Board.Blue[r] = reverse(p.Board.Blue[r], kLatticeCols);
    q.Board.Open[r] = reverse(p.Board.Open[r], kLatticeCols - 1);  // a cell by its left point
  }
  q.Board.BallCol = static_cast<std::int8_t>(kLatticeCols - 1 - p.Board.BallCol);
  q.ToMove = OtherSide(p.ToMove);
  return q;
}

// The search favours neither side: on the mirrored board (the field's few uneven pixels
// mirrored with it) the other side chooses the mirrored line. Goals found within the turn are
// left out, where two lines may tie.
TEST(ExpertSearch, ChoosesTheMirroredLineForTheOtherSide) {
  constexpr int kMirror[9] = {0, 3, 2, 1, 8, 7, 6, 5, 4};
  const std::vector<LatticePosition> all = bench::ExpertCorpusPositions();
  int compared = 0;
  for (std::size_t i = 0; i < all.size() && compared < 40; i += 5) {
    const LatticePosition& p = all[i];
    if (p.Phase != TurnPhase::Steps) continue;
    ExpertSearch a, b;
    a.NodeBudget = b.NodeBudget = 30000;
    const ExpertChoice ca = a.Choose(p, p.Actor());
    const LatticePosition q = Mirrored(p);
    const ExpertChoice cb = b.Choose(q, q.Actor());
    if (ca.Depth == 0) continue;
    ++compared;
    EXPECT_EQ(ca.Score, cb.Score) << "position " << i;
    ASSERT_EQ(ca.StepCount, cb.StepCount) << "position " << i;
    for (int k = 0; k < ca.StepCount; ++k) EXPECT_EQ(kMirror[ca.Steps[k]], cb.Steps[k]) << "position " << i;
  }
  EXPECT_GE(compared, 30);
}

// The benchmark's lean generator plays the same turns as the model, with and without copies.
TEST(MakeUnmake, TheReferenceGeneratorCountsTheModelsTurns) {
  Rng rng(27);
  const std::vector<LatticePosition> starts = Starts();
  const bench::TurnReference::Rays refRays = bench::TurnReference::MakeRays(starts.front().Board);
  RayTable rays;
  rays.Prepare(starts.front().Board);
  int kickStarts = 0;
  for (const LatticePosition& start : starts) {
    LatticePosition p = start;
    // Every turn start and kick along a random way from each board.
    for (int k = 0; k < 40; ++k) {
      if (p.Phase == TurnPhase::Kick || p.StepsInTurn == 0) {
        kickStarts += p.Phase == TurnPhase::Kick;
        LatticePosition q = p;
        const std::uint64_t model = bench::ModelTurnPositions(q, rays, p.Actor());
        EXPECT_EQ(model, bench::CopyTurnPositions(p, p.Actor()));
        bench::TurnReference ref(p, refRays);
        EXPECT_EQ(model, ref.Count());
      }
      const std::vector<int> dirs = Possible(p);
      if (dirs.empty() || PlayAction(p, dirs[static_cast<std::size_t>(rng.Below(static_cast<int>(dirs.size())))]) !=
                              ActionResult::Play)
        break;
    }
  }
  EXPECT_GT(kickStarts, 3);
}

}  // namespace
}  // namespace corv
