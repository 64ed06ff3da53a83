#pragma once
#include <cstdint>

#include "engine/resume_point.h"

namespace corv {

// Sides, as the trace reports them.
constexpr std::uint8_t kLime = 2;  // attacks the left goal
constexpr std::uint8_t kAqua = 3;  // attacks the right goal
constexpr std::uint8_t OtherSide(std::uint8_t side) { return side == kLime ? kAqua : kLime; }

enum class GameMode : std::uint8_t { None, Novice, TwoPlayer, Advanced };

// Command codes the key table gives.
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

// The state of a match that the engine, the shell and the computer share, and that traces show.
// Positions are offsets from the centre spot (320, 224), always multiples of 16.
struct MatchState {
  // The red marker: the cursor while a person steers, otherwise on the ball.
  std::int32_t MarkerX = 0, MarkerY = 0;
  // The ball: where the next step starts.
  std::int32_t FromX = 0, FromY = 0;
  std::int32_t TurnStartX = 0, TurnStartY = 0;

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

  // Engine.
  ResumePoint Resume = ResumePoint::Input;
  std::int32_t InputArmed = 0;
  std::uint8_t KeyCode = 0;
  GameMode Mode = GameMode::None;
  std::uint8_t ComputerOutcome = 0;  // 0 no goal, 1 on the right goal line, 2 on the left one
  std::uint8_t ComputerTurnComplete = 0;

  // Shell.
  std::uint8_t OnTitleScreen = 0;
  std::uint8_t MenuChoice = 0;
  std::uint8_t InputBusy = 0;
  std::uint8_t MusicOff = 0;
  std::uint8_t MusicArmed = 0;

  bool ComputerMode() const { return Mode == GameMode::Novice || Mode == GameMode::Advanced; }
};

}  // namespace corv
