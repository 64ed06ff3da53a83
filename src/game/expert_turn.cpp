#include "game/game.h"

namespace corv {

namespace {

// No turn of steps and kicks comes near this many clicks; the bound keeps a handler finite
// whatever a position holds.
constexpr int kMaxExpertClicks = 64;

}  // namespace

// The board as the Expert reads it: the whole field from the picture, through the marker and
// the landing marks, with the side to move and the free kick as the match has them.
Game::Point Game::ClickPoint(int dir, bool kick) const {
  if (kick) return {landing_.EndX(dir), landing_.EndY(dir)};
  return {match_.FromX + 16 * kRayCol[dir], match_.FromY + 16 * kRayRow[dir]};
}

LatticePosition Game::ExpertView() const {
  const MatchState& m = match_;
  LatticePosition p;
  p.Board = ReadLattice(picture_, m.FromX, m.FromY, marker_, m.MarkerX, m.MarkerY,
                        m.FreeKickActive ? &landing_ : nullptr);
  p.ToMove = m.Side;
  p.Phase = m.FreeKickActive ? TurnPhase::Kick : TurnPhase::Steps;
  p.StepsInTurn = static_cast<std::int8_t>(m.StepsInTurn);
  return p;
}

void Game::PlanComputerLine(const LatticePosition& view) {
  if (LevelOf(match_.Mode) != 0) {
    level_.SetLevel(LevelOf(match_.Mode));
    level_.PlanLine(view);
  } else {
    expert_.PlanLine(view);
  }
}

int Game::ComputerKickDir(const LatticePosition& view, std::uint16_t allowed) {
  if (LevelOf(match_.Mode) == 0) return expert_.ChooseKick(view, allowed);
  level_.SetLevel(LevelOf(match_.Mode));
  return level_.ChooseKick(view, allowed);
}

int Game::NextComputerStep() { return LevelOf(match_.Mode) != 0 ? level_.NextStep() : expert_.NextStep(); }

void Game::DropComputerPlan() {
  level_.DropPlan();
  expert_.DropPlan();
}

// Space or a click handed the move to the Expert: it plans its line here; the handler then plays
// it click by click (LetExpertPlay).
Game::Station Game::ExpertTurn() {
  MatchState& m = match_;
  ++m.MoveTally;
  m.ComputerOutcome = ComputerOutcome::NoGoal;
  m.ComputerTurnComplete = false;
  // The turn starts where the ball is, wherever the person left the cursor.
  m.MarkerX = m.FromX;
  m.MarkerY = m.FromY;
  PlanComputerLine(ExpertView());
  SaveUnderMarker();
  DrawMarker();
  return Station::CornerPictures;
}

// After each input of an Expert match: the Expert's planned steps, and its free kicks whenever
// the lime side is stuck, each as one click through the turn engine, exactly as a person's.
void Game::LetExpertPlay() {
  MatchState& m = match_;
  // A run of kicks lasts no longer than an input: the Expert kicks whenever the lime side is
  // stuck after a click.
  expert_.StartKickRun();
  for (int clicks = 0; clicks < kMaxExpertClicks; ++clicks) {
    if (!m.SearchMode() || ended_ || m.OnTitleScreen || m.RallyOver) return;
    Point at{};
    if (m.FreeKickActive && m.Side == Side::Lime) {
      // The lime side is stuck: the aqua side kicks.
      const LatticePosition view = ExpertView();
      const int dir = ComputerKickDir(view, expert_.KicksOpenInRun(view));
      if (dir == 0) return;
      at = ClickPoint(dir, true);
    } else if (m.Side == Side::Aqua && m.BallFree && !m.FreeKickActive) {
      int dir = NextComputerStep();
      // A turn under way is finished even when the plan ran out (or a person stepped for the
      // stuck aqua side instead of kicking).
      if (dir == 0 && m.StepsInTurn != 0) {
        PlanComputerLine(ExpertView());
        dir = NextComputerStep();
      }
      if (dir == 0) return;
      at = ClickPoint(dir, false);
    } else {
      DropComputerPlan();
      return;
    }
    const std::int32_t fromX = m.FromX, fromY = m.FromY;
    RunTurnEngine({EngineInput::Kind::ComputerClick, kCentreX + at.x, kCentreY + at.y});
    if (m.RallyOver) {
      m.ComputerOutcome =
          m.MarkerX == -kCentreX ? ComputerOutcome::LeftGoalLine : ComputerOutcome::RightGoalLine;
    }
    if (m.Side == Side::Lime && !m.FreeKickActive) m.ComputerTurnComplete = true;
    // A click the game refused leaves the ball where it was: the Expert stops rather than try
    // it again.
    if (!m.RallyOver && m.FromX == fromX && m.FromY == fromY) {
      DropComputerPlan();
      return;
    }
  }
}

}  // namespace corv
