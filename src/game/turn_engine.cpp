#include "game/commands.h"
#include "game/game.h"

namespace corv {

// The turn engine: one call per input. The flow runs through the nine stations in order, a few
// of them jumping back; the resume point routes it. Every call ends at the input point, where
// the next call picks up.
//
// The stations in order: SideSetup, CornerPictures, InputPoint, StepConfirm, BlockedTest,
// MarkerRedraw, FreeKickPlay, ComputerTurn, RallyEnd (then SideSetup again). The route a call
// takes, by the resume point it finds:
//
//   Input             InputPoint: with no input the call returns; an input is taken (cursor keys,
//                     a click translated, Space rules), then StepConfirm tries the step, which sets
//                     one of the points below, or leaves Input with the block test due.
//   NoStep            (no step made) through to FreeKickPlay, back to InputPoint, which clears it.
//   ShowSide          (a step made, or a move refused) through to ComputerTurn, which sends the
//                     flow back to CornerPictures: the flags of the side to move, then it clears.
//   BallFree          (the block test found a way) MarkerRedraw puts the marker up and sets
//                     ShowSide.
//   TakeFreeKick      (a confirm on a landing mark) FreeKickPlay plays the person's kick: a goal,
//                     or TestBlocked.
//   TestBlocked       (the ball moved without a person's step: a kick, the computer's turn)
//                     CornerPictures draws no flags, InputPoint drops any input, StepConfirm goes
//                     straight to BlockedTest, which runs the test now.
//   ComputerTurn      (Space or a click for the computer) InputPoint jumps to ComputerTurn, which
//                     plays the turn: a goal, or TestBlocked or ComputerTurnDone.
//   ComputerTurnDone  rests at the input point; StepConfirm clears it with the next input.
//   GoalScored        through to RallyEnd: the score, the rally over, then SideSetup sets the
//                     side that kicks off and the call rests at the input point.
void Game::RunTurnEngine(EngineInput in) {
  Station s = Station::SideSetup;
  int passed = 0;
  // Set by the input point when it takes the Expert's click, for that click's confirm only.
  bool byComputer = false;
  while (s != Station::Return) {
    if (++passed > kMaxStationsPerCall) {
      // No legal flow comes near this bound (the longest, a person's free kick followed by the
      // computer's kicks, passes about twenty stations); rest at the input point rather than hang.
      match_.Resume = ResumePoint::Input;
      match_.InputArmed = true;
      break;
    }
    switch (s) {
      case Station::SideSetup: s = SideSetup(in); break;
      case Station::CornerPictures: s = CornerPictures(in); break;
      case Station::InputPoint: s = InputPoint(in, byComputer); break;
      case Station::StepConfirm:
        s = StepConfirm(byComputer);
        byComputer = false;
        break;
      case Station::BlockedTest: s = BlockedTest(); break;
      case Station::MarkerRedraw: s = MarkerRedraw(); break;
      case Station::FreeKickPlay: s = FreeKickPlay(); break;
      case Station::ComputerTurn: s = ComputerTurn(); break;
      case Station::RallyEnd: s = RallyEnd(); break;
      case Station::Return: break;
    }
  }
  lastCallStations_ = passed;
}

Game::Station Game::SideSetup(const EngineInput& in) {
  if (!in.Any()) match_.Side = match_.NextKickoff == NextKickoff::Aqua ? Side::Aqua : Side::Lime;
  return Station::CornerPictures;
}

Game::Station Game::CornerPictures(const EngineInput& in) {
  MatchState& m = match_;
  if (m.Resume == ResumePoint::ShowSide) m.Resume = ResumePoint::Input;
  if (m.Resume != ResumePoint::TestBlocked && !in.Any()) {
    // While a free kick is offered the pictures show the kicker, the side other than Side.
    DrawCornerPictures(picture_, flags_, m.FreeKickActive ? OtherSide(m.Side) : m.Side);
    // Completes the 2 Player kickoff that Space handed to the aqua side.
    if (m.KeyCode == kCmdSpace && m.MoveTally == 0 && m.Mode == GameMode::TwoPlayer &&
        m.StepsInTurn == 0 && !m.MatchStarted) {
      m.MatchStarted = true;
      DrawMarker();
      m.FromX = 0;
      m.FromY = 0;
    }
  }
  return Station::InputPoint;
}

Game::Station Game::InputPoint(EngineInput& in, bool& byComputer) {
  MatchState& m = match_;
  if (m.Resume == ResumePoint::NoStep) m.Resume = ResumePoint::Input;
  if (m.Resume == ResumePoint::TestBlocked) {
    in = {};
    return Station::StepConfirm;
  }
  if (m.InputArmed) {
    if (!in.Any()) return Station::Return;
    byComputer = in.kind == EngineInput::Kind::ComputerClick;
    if (in.kind == EngineInput::Kind::Click || byComputer) TranslateClick(in.clickX, in.clickY, byComputer);
  }
  in = {};
  if (m.InputArmed) RestoreUnderMarker();
  m.InputArmed = true;
  ApplyCursorKeys();
  if (ApplySpaceRules()) return Station::ComputerTurn;
  return Station::StepConfirm;
}

Game::Station Game::StepConfirm(bool byComputer) {
  MatchState& m = match_;
  if (m.Resume == ResumePoint::TestBlocked) return Station::BlockedTest;
  if (m.Resume == ResumePoint::ComputerTurnDone) m.Resume = ResumePoint::Input;
  SaveUnderMarker();
  DrawMarker();
  ConfirmTarget(byComputer);
  return Station::BlockedTest;
}

Game::Station Game::BlockedTest() {
  MatchState& m = match_;
  const ResumePoint r = m.Resume;
  if (r == ResumePoint::GoalScored || r == ResumePoint::ShowSide) return Station::MarkerRedraw;
  if (r == ResumePoint::TestBlocked) {
    m.BlockTestDue = true;
    m.Resume = ResumePoint::Input;
  }
  if (m.Resume == ResumePoint::NoStep || m.Resume == ResumePoint::TakeFreeKick)
    return Station::MarkerRedraw;
  if (m.BlockTestDue) {
    m.BlockTestDue = false;
    RunBlockedTest();
  }
  return Station::MarkerRedraw;
}

Game::Station Game::MarkerRedraw() {
  MatchState& m = match_;
  const ResumePoint r = m.Resume;
  if (r == ResumePoint::GoalScored || r == ResumePoint::ShowSide || r == ResumePoint::NoStep ||
      r == ResumePoint::TakeFreeKick)
    return Station::FreeKickPlay;
  if (r == ResumePoint::TestBlocked) return Station::StepConfirm;
  if (r == ResumePoint::BallFree) m.Resume = ResumePoint::Input;
  // The marker may already be up (a refused step leaves it); save only when it is not.
  if (picture_.Pixel(kCentreX + m.MarkerX - 2, kCentreY + m.MarkerY) != clRed) SaveUnderMarker();
  DrawMarker();
  m.Resume = ResumePoint::ShowSide;
  return Station::FreeKickPlay;
}

Game::Station Game::FreeKickPlay() {
  MatchState& m = match_;
  const ResumePoint r = m.Resume;
  if (r == ResumePoint::GoalScored || r == ResumePoint::ShowSide) return Station::ComputerTurn;
  if (r != ResumePoint::TakeFreeKick) return Station::InputPoint;
  m.Resume = ResumePoint::Input;
  PlayPersonsFreeKick();
  return m.Resume == ResumePoint::GoalScored ? Station::ComputerTurn : Station::InputPoint;
}

Game::Station Game::ComputerTurn() {
  MatchState& m = match_;
  const ResumePoint r = m.Resume;
  if (r == ResumePoint::GoalScored) return Station::RallyEnd;
  if (r == ResumePoint::ShowSide) return Station::CornerPictures;
  if (r != ResumePoint::ComputerTurn) return Station::InputPoint;  // unreachable; rest rather than guess
  m.Resume = ResumePoint::Input;
  if (m.SearchMode()) return ExpertTurn();
  opponent_.PlayTurn(PitchForComputer());
  SaveUnderMarker();
  DrawMarker();
  if (m.ComputerOutcome == ComputerOutcome::RightGoalLine) {
    CountGoal(Side::Aqua);
    return Station::RallyEnd;
  }
  if (m.ComputerOutcome == ComputerOutcome::LeftGoalLine) {
    CountGoal(Side::Lime);
    return Station::RallyEnd;
  }
  m.Resume = m.ComputerTurnComplete ? ResumePoint::ComputerTurnDone : ResumePoint::TestBlocked;
  return Station::CornerPictures;
}

Game::Station Game::RallyEnd() {
  match_.Resume = ResumePoint::Input;
  ShowScore();
  match_.RallyOver = true;
  return Station::SideSetup;
}

}  // namespace corv
