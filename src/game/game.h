#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/match_state.h"
#include "freekick/scan_state.h"
#include "opponent/opponent_state.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"

namespace corv {

class MusicPlayer;

enum class MouseButton { Left, Middle, Right };

// What the game needs from the program that hosts it.
struct Host {
  // The directory that counts as current at start: pictures and music are looked up there.
  std::string CurrentDir;
  // Where the program's own copy of the pictures lives (next to the executable, or installed).
  std::vector<std::string> DataDirs;
  // Shows an error to the player (message box, or a line on standard error).
  std::function<void(const std::string&)> ShowError;
  // The music player; may be null, then the music cannot be switched on.
  MusicPlayer* Music = nullptr;
  // False draws no text at all, so pictures compare across machines with other fonts.
  bool DrawText = true;
};

// The main window: owns the picture and the whole game state. Its procedures are defined in the
// folders of their subsystems (shell, field, engine, freekick, opponent).
class Game : public MatchState, public ScanState, public OpponentState {
 public:
  explicit Game(Host host);

  // --- window handlers (shell) ---
  // Loads the pictures and sets the game up. False when a picture could not be loaded: the
  // error has been shown and the program should end.
  bool Start();
  void Repaint();
  void OnKey(int key);
  void FormConstrainedResize() {}

  void OnMouseDown(MouseButton button, int x, int y);
  void OnMouseUp(MouseButton button, int x, int y);
  void OnMusicEnded();

  bool Ended() const { return ended_; }
  const Canvas& Picture() const { return picture; }
  Canvas picture;

  // --- procedures ---
  void StartRally();
  void dd01();    // title screen
  void dd02();    // empty field
  void dd04();    // match reset
  void dd05();    // rally reset
  void dd06() {}  // kept as a no-op call point
  void dd07();    // kickoff spot and marker refresh after a paint
  void dfutm4();  // turn engine
  void dfutm34(); // direction scan
  void dfutm54(); // computer turn
  void dfutm64(); // computer free kick
  void dfutm74(); // reply search
  void dfutm84(); // ball marker
  void dfutm94(); // music start

  // The pictures, loaded once at creation.
  Bitmap AquaFlagBmp, LimeFlagBmp, PlainFlagBmp, ChosenBmp;

  // Stations the deepest engine call has passed through (a guard against endless loops).
  int LastCallStations = 0;
  static constexpr int kMaxStationsPerCall = 1000;

 private:
  // Engine stations: each returns the station where the flow goes next.
  enum class Station : std::uint8_t {
    SideSetup, CornerPictures, InputPoint, StepConfirm, BlockedTest, MarkerRedraw,
    FreeKickPlay, ComputerTurn, RallyEnd, Return
  };
  Station SideSetup();
  Station CornerPictures();
  Station InputPoint();
  Station StepConfirm();
  Station BlockedTest();
  Station MarkerRedraw();
  Station FreeKickPlay();
  Station ComputerTurn();
  Station RallyEnd();

  // Human steps.
  void TranslateClick();
  void ApplyCursorKeys();
  bool ApplySpaceRules();
  void ConfirmTarget();
  void DrawStep();
  void CountStep();
  // Blocked ball, goals and score.
  void RunBlockedTest();
  void PlayFreeKick();
  bool CheckGoalAfterPersonMove();
  void ShowScore();

  // Field helpers.
  void DrawCornerPictures(std::uint8_t side);
  void DrawTurnMark(int x, int y);
  void DrawBand(int x0, int y0, int x1, int y1);
  void SetPenAndBrush(Color c);
  void Marker(std::uint8_t op);
  void ScanAll(std::uint8_t mode);

  bool LoadPicture(const char* name, Bitmap& out, std::string& error) const;
  // --- computer opponent (opponent/, freekick/computer_kick.cpp) ---
  // (public: tests take snapshots and judge replies on hand-made boards)
 public:
  void TakeSnapshot();                 // the window around the ball into all seven grids
  void JudgeReplies(int col, int row);  // reply search on the search board, results to Reply*
 private:
  void SearchLines();
  bool JudgeLine(bool step3);
  bool OpeningRule();
  void ScoreLine();
  void ChooseLineUnderTrial();
  bool ReachesLeftGoal(int col) const;
  void PlayLine();
  bool SecondStepAllowed() const;
  void StopTurnEarly();
  bool KickBallFree() const;
  void KickRay();
  void KickSnapshot();
  bool DrawKick(int bestX, int bestY);

  // --- music (shell/music.cpp) ---
  void MusicToggle();
  void ReportMusicFailure(const std::string& error);

  Host host_;
  bool ended_ = false;
};

Color SideColor(std::uint8_t side);

}  // namespace corv
