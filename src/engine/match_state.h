#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "engine/labels.h"
#include "platform/colors.h"

namespace corv {

// Side codes.
constexpr std::uint8_t kLime = 2;
constexpr std::uint8_t kAqua = 3;

// Mode codes: the same characters as the command codes of F1, F2 and F3.
constexpr char kNovice = ';';
constexpr char kTwoPlayer = '<';
constexpr char kAdvanced = '=';

// Command codes of the keys.
constexpr std::uint8_t kCmdEnter = 13;
constexpr std::uint8_t kCmdEsc = 27;
constexpr std::uint8_t kCmdSpace = 32;
constexpr std::uint8_t kCmdUp = 'H';
constexpr std::uint8_t kCmdDown = 'P';
constexpr std::uint8_t kCmdLeft = 'K';
constexpr std::uint8_t kCmdRight = 'M';
constexpr std::uint8_t kCmdS = 'S';
constexpr std::uint8_t kCmdF1 = ';';
constexpr std::uint8_t kCmdF2 = '<';
constexpr std::uint8_t kCmdF3 = '=';
constexpr std::uint8_t kCmdMusic = 183;

// The state of a match, shared by the shell, the engine, the field and the computer. Positions
// are offsets from the centre spot (320, 224), always multiples of 16.
struct MatchState {
  // Ball, cursor and turn positions.
  std::int32_t BallX = 0, BallY = 0;          // the marker: cursor while steering, else the ball
  std::int32_t FromX = 0, FromY = 0;          // committed ball: origin of the next step
  std::int32_t TurnStartX = 0, TurnStartY = 0;
  std::int32_t ClickX = 0, ClickY = 0;

  // Turn and rally.
  std::uint8_t Side = 0;
  std::int32_t StepsInTurn = 0;
  std::uint8_t TurnCount = 0;
  std::uint8_t NextKickoff = 0;   // 1 aqua, 2 lime
  std::uint8_t KickoffGiven = 0;
  double MoveTally = 0.0;         // computer turns begun in the match
  std::uint8_t MatchStarted = 0;
  std::uint8_t RallyOver = 0;
  std::uint8_t FreeKickActive = 0;
  std::uint8_t BallFree = 0;
  std::uint8_t BlockTestDue = 0;

  // Score.
  std::uint8_t LimeGoals = 0;
  std::uint8_t AquaGoals = 0;
  std::string LimeScoreText, AquaScoreText;

  // Engine control.
  Label ResumeLabel = Label::Zero;
  std::int32_t InputArmed = 0;
  std::uint8_t KeyCall = 0;
  std::uint8_t MouseCall = 0;
  std::uint8_t KeyCode = 0;
  char GameMode = 0;

  // Results and selectors exchanged between the engine and its procedures.
  std::uint8_t ComputerOutcome = 0;       // 0 no goal, 1 right goal line, 2 left goal line
  std::uint8_t ComputerTurnComplete = 0;
  std::uint8_t MarkerOp = 0;              // 0 save, 1 restore, 3 draw
  std::array<Color, 32> MarkerUnder{};
  std::uint8_t RayDir = 0;
  std::uint8_t ScanMode = 0;              // 1 mark, 2 remove the mark
  std::int8_t LineDX = 0, LineDY = 0;

  // Shell.
  std::uint8_t OnTitleScreen = 0;
  std::uint8_t MenuChoice = 0;
  std::uint8_t InputBusy = 0;
  std::uint8_t MusicOff = 0;
  std::uint8_t MusicArmed = 0;
  std::string StartDir;

  bool ComputerMode() const { return GameMode == kNovice || GameMode == kAdvanced; }
};

}  // namespace corv
