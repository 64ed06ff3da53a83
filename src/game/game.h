#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "field/field.h"
#include "field/landing_points.h"
#include "field/marker.h"
#include "match/match_state.h"
#include "opponent/expert.h"
#include "opponent/level.h"
#include "opponent/opponent.h"
#include "platform/canvas.h"

namespace corv {

class MusicPlayer;

// What the game needs from the program that hosts it.
struct Host {
  // The directory that counts as current at start: pictures and music are looked up there first.
  std::string CurrentDir;
  // Where the program's own copies of the pictures and the music live (next to the executable,
  // or installed), looked at after CurrentDir.
  std::vector<std::string> DataDirs;
  // Shows an error to the player (message box, or a line on standard error).
  std::function<void(const std::string&)> ShowError;
  // The music player; may be null, then the music cannot be switched on.
  MusicPlayer* Music = nullptr;
  // False draws no text at all, so pictures compare across machines with other fonts.
  bool DrawText = true;
};

enum class MouseButton { Left, Middle, Right };

// The game: what a front end talks to. It owns the picture, which is both the display and the
// board, and the parts the match is made of; a front end hands it every input and shows the
// picture whenever its version moved.
class Game {
 public:
  explicit Game(Host host);

  // Loads the pictures and sets the game up. False when a picture could not be loaded: the
  // error has been shown and the program should end.
  bool Start();
  // The window was uncovered or asks to be drawn.
  void Repaint();
  // A key press, as a virtual-key number (13 Enter, 27 Esc, 32 Space, 37-40 arrows, 65-90
  // letters, 112-123 F1-F12; others are ignored).
  void OnKey(int virtualKey);
  // Chooses the computer's level 1..8 on the title screen and starts a match against it, as F4
  // starts an Expert match; anywhere else, or for another number, it does nothing.
  void OnLevel(int level);
  // Whether the key table has the virtual key; the game ignores every other key.
  static bool KnowsKey(int virtualKey);
  // A mouse button at picture pixel (x, y).
  void OnMouseDown(MouseButton button, int x, int y);
  void OnMouseUp(MouseButton button, int x, int y);
  // The music player reached the end of the tune.
  void OnMusicEnded();

  // The player asked to quit.
  bool Ended() const { return ended_; }
  const Canvas& Picture() const { return picture_; }
  const MatchState& State() const { return match_; }
  // The field as a lattice, read from the picture the way the Expert reads it (through the
  // marker and the landing marks). Reading it changes nothing.
  LatticePosition Lattice() const { return ExpertView(); }
  // Where a click plays direction `dir` (1..8), in the match state's coordinates (from the
  // field's centre): the landing point of that ray during a free kick (`kick`), else the
  // ball's neighbour. The computer's clicks, and the tools' players', are made there.
  struct Point { std::int32_t x, y; };
  Point ClickPoint(int dir, bool kick) const;

  // No legal flow of one call comes near this many stations of the turn engine.
  static constexpr int kMaxStationsPerCall = 1000;

 private:
  friend struct GameTestAccess;

  // What started a call of the turn engine, until the input point has taken it.
  struct EngineInput {
    // ComputerClick: the Expert plays a step or a kick as a person's click would.
    enum class Kind : std::uint8_t { None, Key, Click, ComputerClick } kind = Kind::None;
    int clickX = 0, clickY = 0;
    bool Any() const { return kind != Kind::None; }
  };
  // The stations of the turn engine: each returns the station where the flow goes next.
  enum class Station : std::uint8_t {
    SideSetup, CornerPictures, InputPoint, StepConfirm, BlockedTest, MarkerRedraw,
    FreeKickPlay, ComputerTurn, RallyEnd, Return
  };

  // Start-up and data files (game.cpp).
  bool FindDataFile(const char* name, std::string& path) const;
  bool LoadPicture(const char* name, Bitmap& out, std::string& error) const;

  // Rallies begin, and Esc leaves (input.cpp).
  void StartRally();
  void BackToTitleOrQuit();

  // The title screen (title.cpp).
  void ShowTitleScreen();

  // Music (music.cpp).
  void ToggleMusic();
  void StartMusic();
  void ReportMusicFailure(const std::string& error);

  // The ball marker at the marker's position (marker.cpp).
  void SaveUnderMarker();
  void RestoreUnderMarker();
  void DrawMarker();
  void RedrawKickoffSpotAndMarker();

  // Match and rally resets (resets.cpp).
  void ResetMatch();
  void ResetRally();

  // The turn engine (turn_engine.cpp).
  void RunTurnEngine(EngineInput input);
  Station SideSetup(const EngineInput& in);
  Station CornerPictures(const EngineInput& in);
  Station InputPoint(EngineInput& in, bool& byComputer);
  Station StepConfirm(bool byComputer);
  Station BlockedTest();
  Station MarkerRedraw();
  Station FreeKickPlay();
  Station ComputerTurn();
  Station RallyEnd();

  // A person's steps (steps.cpp); the Expert's clicks take the same way (byComputer).
  void TranslateClick(int clickX, int clickY, bool byComputer);
  void ApplyCursorKeys();
  bool ApplySpaceRules();
  void ConfirmTarget(bool byComputer);
  void DrawStep();
  void CountStep();

  // Blocked ball, a person's free kick, goals and score (blocked_ball.cpp).
  void RunBlockedTest();
  void PlayPersonsFreeKick();
  bool CheckGoalAfterPersonMove();
  void CountGoal(Side scorer);
  void ShowScore();

  // The Expert (expert_turn.cpp): its turn, handed over like the other levels', and its clicks.
  Station ExpertTurn();
  void LetExpertPlay();
  LatticePosition ExpertView() const;
  // The searching computer of the match: the Expert, or the level chosen.
  void PlanComputerLine(const LatticePosition& view);
  int ComputerKickDir(const LatticePosition& view, std::uint16_t allowed);
  int NextComputerStep();
  void DropComputerPlan();

  Pitch PitchForComputer() { return {match_, picture_, flags_}; }

  Host host_;
  bool ended_ = false;
  MatchState match_;
  Canvas picture_;
  FlagPictures flags_;
  BallMarker marker_;
  LandingPoints landing_;
  Opponent opponent_;
  Expert expert_;
  LevelPlayer level_;
  // Stations the last engine call passed through (a guard against endless loops).
  int lastCallStations_ = 0;
};

}  // namespace corv
