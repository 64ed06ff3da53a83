#include "game/game.h"

namespace corv {

// The turn engine: one call per input. The flow runs through the nine stations in order, a few
// of them jumping back; the label routes it. Every call ends at the input point, where the next
// call picks up.
void Game::dfutm4() {
  Station s = Station::SideSetup;
  int passed = 0;
  while (s != Station::Return) {
    if (++passed > kMaxStationsPerCall) {
      // No legal flow comes near this bound (the longest, a person's free kick followed by the
      // computer's kicks, passes about twenty stations); rest at the input point rather than hang.
      ResumeLabel = Label::Zero;
      KeyCall = 0;
      MouseCall = 0;
      InputArmed = 1;
      break;
    }
    switch (s) {
      case Station::SideSetup: s = SideSetup(); break;
      case Station::CornerPictures: s = CornerPictures(); break;
      case Station::InputPoint: s = InputPoint(); break;
      case Station::StepConfirm: s = StepConfirm(); break;
      case Station::BlockedTest: s = BlockedTest(); break;
      case Station::MarkerRedraw: s = MarkerRedraw(); break;
      case Station::FreeKickPlay: s = FreeKickPlay(); break;
      case Station::ComputerTurn: s = ComputerTurn(); break;
      case Station::RallyEnd: s = RallyEnd(); break;
      case Station::Return: break;
    }
  }
  LastCallStations = passed;
}

Game::Station Game::SideSetup() {
  if (KeyCall == 0 && MouseCall == 0) Side = NextKickoff == 1 ? kAqua : kLime;
  return Station::CornerPictures;
}

Game::Station Game::CornerPictures() {
  if (ResumeLabel == Label::Metka1) ResumeLabel = Label::Zero;
  if (ResumeLabel != Label::Metka5 && KeyCall == 0 && MouseCall == 0) {
    // While a free kick is offered the pictures show the kicker, the side other than Side.
    std::uint8_t shown = Side;
    if (FreeKickActive == 1) shown = Side == kLime ? kAqua : kLime;
    DrawCornerPictures(shown);
    // Completes the 2 Player kickoff that Space handed to the aqua side.
    if (KeyCode == kCmdSpace && MoveTally == 0 && GameMode == kTwoPlayer && StepsInTurn == 0 &&
        MatchStarted == 0) {
      MatchStarted = 1;
      Marker(3);
      FromX = 0;
      FromY = 0;
    }
  }
  return Station::InputPoint;
}

Game::Station Game::InputPoint() {
  if (ResumeLabel == Label::Flag7) ResumeLabel = Label::Zero;
  if (ResumeLabel == Label::Metka5) {
    KeyCall = 0;
    MouseCall = 0;
    return Station::StepConfirm;
  }
  if (InputArmed == 1) {
    if (KeyCall == 0 && MouseCall == 0) return Station::Return;
    if (MouseCall == 1) TranslateClick();
  }
  KeyCall = 0;
  MouseCall = 0;
  if (InputArmed == 1) Marker(1);
  InputArmed = 1;
  ApplyCursorKeys();
  if (ApplySpaceRules()) return Station::ComputerTurn;
  KeyCall = 0;
  MouseCall = 0;
  return Station::StepConfirm;
}

Game::Station Game::StepConfirm() {
  if (ResumeLabel == Label::Metka5) return Station::BlockedTest;
  if (ResumeLabel == Label::Corb1) ResumeLabel = Label::Zero;
  Marker(0);
  Marker(3);
  ConfirmTarget();
  return Station::BlockedTest;
}

Game::Station Game::BlockedTest() {
  const Label l = ResumeLabel;
  if (l == Label::Metka6 || l == Label::Metka1) return Station::MarkerRedraw;
  if (l == Label::Metka5) {
    BlockTestDue = 1;
    ResumeLabel = Label::Zero;
  }
  if (ResumeLabel == Label::Flag7 || ResumeLabel == Label::Metka4) return Station::MarkerRedraw;
  if (BlockTestDue == 1) {
    BlockTestDue = 0;
    RunBlockedTest();
  }
  return Station::MarkerRedraw;
}

Game::Station Game::MarkerRedraw() {
  const Label l = ResumeLabel;
  if (l == Label::Metka6 || l == Label::Metka1 || l == Label::Flag7 || l == Label::Metka4)
    return Station::FreeKickPlay;
  if (l == Label::Metka5) return Station::StepConfirm;
  if (l == Label::Metka3) ResumeLabel = Label::Zero;
  // The marker may already be up (a refused step leaves it); save only when it is not.
  if (picture.Pixel(320 + BallX - 2, 224 + BallY) != clRed) Marker(0);
  Marker(3);
  ResumeLabel = Label::Metka1;
  return Station::FreeKickPlay;
}

Game::Station Game::FreeKickPlay() {
  const Label l = ResumeLabel;
  if (l == Label::Metka6 || l == Label::Metka1) return Station::ComputerTurn;
  if (l == Label::Flag7) return Station::InputPoint;
  if (l != Label::Metka4) return Station::InputPoint;  // unreachable; rest rather than guess
  ResumeLabel = Label::Zero;
  PlayFreeKick();
  return ResumeLabel == Label::Metka6 ? Station::ComputerTurn : Station::InputPoint;
}

Game::Station Game::ComputerTurn() {
  const Label l = ResumeLabel;
  if (l == Label::Metka6) return Station::RallyEnd;
  if (l == Label::Metka1) return Station::CornerPictures;
  if (l != Label::Corb0) return Station::InputPoint;  // unreachable; rest rather than guess
  ResumeLabel = Label::Zero;
  dfutm54();
  Marker(0);
  Marker(3);
  if (ComputerOutcome == 1) {
    ++AquaGoals;
    NextKickoff = 2;
    KeyCode = 0;
    ResumeLabel = Label::Metka6;
    return Station::RallyEnd;
  }
  if (ComputerOutcome == 2) {
    ++LimeGoals;
    NextKickoff = 1;
    KeyCode = 0;
    ResumeLabel = Label::Metka6;
    return Station::RallyEnd;
  }
  ResumeLabel = ComputerTurnComplete == 0 ? Label::Metka5 : Label::Corb1;
  return Station::CornerPictures;
}

Game::Station Game::RallyEnd() {
  ResumeLabel = Label::Zero;
  ShowScore();
  RallyOver = 1;
  return Station::SideSetup;
}

}  // namespace corv
