#include "game/game.h"

namespace corv {

// The turn engine: one call per input. The flow runs through the nine stations in order, a few
// of them jumping back; the resume point routes it. Every call ends at the input point, where
// the next call picks up.
void Game::RunTurnEngine(EngineInput in) {
  Station s = Station::SideSetup;
  int passed = 0;
  while (s != Station::Return) {
    if (++passed > kMaxStationsPerCall) {
      // No legal flow comes near this bound (the longest, a person's free kick followed by the
      // computer's kicks, passes about twenty stations); rest at the input point rather than hang.
      match_.Resume = ResumePoint::Input;
      match_.InputArmed = 1;
      break;
    }
    switch (s) {
      case Station::SideSetup: s = SideSetup(in); break;
      case Station::CornerPictures: s = CornerPictures(in); break;
      case Station::InputPoint: s = InputPoint(in); break;
      case Station::StepConfirm: s = StepConfirm(); break;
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
  if (!in.Any()) match_.Side = match_.NextKickoff == 1 ? kAqua : kLime;
  return Station::CornerPictures;
}

Game::Station Game::CornerPictures(const EngineInput& in) {
  MatchState& m = match_;
  if (m.Resume == ResumePoint::ShowSide) m.Resume = ResumePoint::Input;
  if (m.Resume != ResumePoint::TestBlocked && !in.Any()) {
    // While a free kick is offered the pictures show the kicker, the side other than Side.
    DrawCornerPictures(picture_, flags_, m.FreeKickActive == 1 ? OtherSide(m.Side) : m.Side);
    // Completes the 2 Player kickoff that Space handed to the aqua side.
    if (m.KeyCode == kCmdSpace && m.MoveTally == 0 && m.Mode == GameMode::TwoPlayer &&
        m.StepsInTurn == 0 && m.MatchStarted == 0) {
      m.MatchStarted = 1;
      DrawMarker();
      m.FromX = 0;
      m.FromY = 0;
    }
  }
  return Station::InputPoint;
}

Game::Station Game::InputPoint(EngineInput& in) {
  MatchState& m = match_;
  if (m.Resume == ResumePoint::NoStep) m.Resume = ResumePoint::Input;
  if (m.Resume == ResumePoint::TestBlocked) {
    in = {};
    return Station::StepConfirm;
  }
  if (m.InputArmed == 1) {
    if (!in.Any()) return Station::Return;
    if (in.kind == EngineInput::Kind::Click) TranslateClick(in.clickX, in.clickY);
  }
  in = {};
  if (m.InputArmed == 1) RestoreUnderMarker();
  m.InputArmed = 1;
  ApplyCursorKeys();
  if (ApplySpaceRules()) return Station::ComputerTurn;
  return Station::StepConfirm;
}

Game::Station Game::StepConfirm() {
  MatchState& m = match_;
  if (m.Resume == ResumePoint::TestBlocked) return Station::BlockedTest;
  if (m.Resume == ResumePoint::ComputerTurnDone) m.Resume = ResumePoint::Input;
  SaveUnderMarker();
  DrawMarker();
  ConfirmTarget();
  return Station::BlockedTest;
}

Game::Station Game::BlockedTest() {
  MatchState& m = match_;
  const ResumePoint r = m.Resume;
  if (r == ResumePoint::GoalScored || r == ResumePoint::ShowSide) return Station::MarkerRedraw;
  if (r == ResumePoint::TestBlocked) {
    m.BlockTestDue = 1;
    m.Resume = ResumePoint::Input;
  }
  if (m.Resume == ResumePoint::NoStep || m.Resume == ResumePoint::TakeFreeKick)
    return Station::MarkerRedraw;
  if (m.BlockTestDue == 1) {
    m.BlockTestDue = 0;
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
  opponent_.PlayTurn(PitchForComputer());
  SaveUnderMarker();
  DrawMarker();
  if (m.ComputerOutcome == 1) {
    CountGoal(kAqua);
    return Station::RallyEnd;
  }
  if (m.ComputerOutcome == 2) {
    CountGoal(kLime);
    return Station::RallyEnd;
  }
  m.Resume = m.ComputerTurnComplete == 0 ? ResumePoint::TestBlocked : ResumePoint::ComputerTurnDone;
  return Station::CornerPictures;
}

Game::Station Game::RallyEnd() {
  match_.Resume = ResumePoint::Input;
  ShowScore();
  match_.RallyOver = 1;
  return Station::SideSetup;
}

}  // namespace corv
