#pragma once
#include <cstdint>

#include "match/resume_point.h"

namespace corv {

// The two sides, numbered as the trace reports them.
enum class Side : std::uint8_t {
  Lime = 2,  // attacks the left goal
  Aqua = 3,  // attacks the right goal
};
constexpr Side OtherSide(Side side) { return side == Side::Lime ? Side::Aqua : Side::Lime; }

enum class GameMode : std::uint8_t {
  None, Novice, TwoPlayer, Advanced, Expert,
  // The computer's levels, 1 (a beginner) to 8 (the strongest), in order.
  Level1, Level2, Level3, Level4, Level5, Level6, Level7, Level8
};
constexpr int kLevelCount = 8;
// The mode of level 1..kLevelCount, and the level of a mode (0 for the other modes).
constexpr GameMode LevelMode(int level) {
  return static_cast<GameMode>(static_cast<int>(GameMode::Level1) + level - 1);
}
constexpr int LevelOf(GameMode mode) {
  const int n = static_cast<int>(mode) - static_cast<int>(GameMode::Level1) + 1;
  return n >= 1 && n <= kLevelCount ? n : 0;
}

// The side that kicks off the next rally, numbered as the trace reports it.
enum class NextKickoff : std::uint8_t { Aqua = 1, Lime = 2 };

// Where the computer's turn or free kick left the ball, numbered as the trace reports it.
enum class ComputerOutcome : std::uint8_t {
  NoGoal = 0,
  RightGoalLine = 1,  // the computer scored
  LeftGoalLine = 2,   // an own goal: the lime side scores
};

// The state of a match that the game's parts share, and that traces show. Members carry the
// trace's names; where that name is also a type's, the type is written with its namespace.
// Positions are offsets from the centre spot (320, 224), always multiples of 16.
struct MatchState {
  // The red marker: the cursor while a person steers, otherwise on the ball.
  std::int32_t MarkerX = 0, MarkerY = 0;
  // The ball: where the next step starts.
  std::int32_t FromX = 0, FromY = 0;
  std::int32_t TurnStartX = 0, TurnStartY = 0;

  // Turn and rally.
  corv::Side Side = corv::Side::Lime;  // the side to move
  std::int32_t StepsInTurn = 0;
  std::uint8_t TurnCount = 0;
  corv::NextKickoff NextKickoff = corv::NextKickoff::Lime;
  bool KickoffGiven = false;
  // Computer turns begun in the match: a count, though the trace prints it as a JSON number.
  std::int32_t MoveTally = 0;
  bool MatchStarted = false;
  bool RallyOver = false;
  bool FreeKickActive = false;
  bool BallFree = false;
  bool BlockTestDue = false;

  // Score.
  std::uint8_t LimeGoals = 0;
  std::uint8_t AquaGoals = 0;

  // Turn engine.
  ResumePoint Resume = ResumePoint::Input;
  bool InputArmed = false;
  std::uint8_t KeyCode = 0;  // the command code of the last key (see the game's key table)
  GameMode Mode = GameMode::None;
  corv::ComputerOutcome ComputerOutcome = corv::ComputerOutcome::NoGoal;
  bool ComputerTurnComplete = false;

  // Title screen, input and music.
  bool OnTitleScreen = false;
  std::uint8_t MenuChoice = 0;
  bool InputBusy = false;
  bool MusicOff = false;
  bool MusicArmed = false;

  bool ComputerMode() const {
    return Mode == GameMode::Novice || Mode == GameMode::Advanced || SearchMode();
  }
  // The computer reads the whole field and searches it: the Expert, or one of the levels.
  bool SearchMode() const { return Mode == GameMode::Expert || LevelOf(Mode) != 0; }
};

}  // namespace corv
