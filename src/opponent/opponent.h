#pragma once
#include <array>
#include <bitset>
#include <cstdint>

#include "field/field.h"
#include "match/match_state.h"
#include "opponent/grid.h"
#include "opponent/search_board.h"

namespace corv {

// What the computer plays on: the match, the picture (which is the board) and the corner flags.
struct Pitch {
  MatchState& match;
  Canvas& picture;
  const FlagPictures& flags;
};

// The reply search's start value for the lime side's best advance.
constexpr std::int32_t kReplyStartDX = 120;

// Up to three steps by direction code (0: no step).
using LineDirs = std::array<std::uint8_t, 3>;

// One step of the line under trial: its direction, the window point it reaches and its
// displacement in pixels. A step that is not possible leaves the point where the line stood.
struct TrialStep {
  std::uint8_t Dir = 0;
  std::int8_t Col = 0, Row = 0;
  std::int8_t DX = 0, DY = 0;
};

// What the computer's searches start from: the windows of lattice points read from the picture.
struct SearchInputs {
  // The snapshot of the turn, and the kick's own window around the end of a ray.
  AiGrid BaseGrid{};
  AiGrid KickGrid{};
  std::uint8_t LeftGoalColumn = 0;  // kNoGoalColumn when the goal line is not in the window
};

// What the turn's search leaves for the play of the turn, and the kick for the engine.
struct SearchResults {
  LineDirs Best{};  // the chosen line
  // The opening rule's line, which wins over Best when it was made.
  LineDirs Opening{};
  bool OpeningMade = false;
  bool AnyFirstStep = false;
  bool ThirdStepSeen = false;
  // The best scored line whatever its score: played when a third step exists but no line beat
  // the start value, instead of replaying registers left by unrelated branches.
  LineDirs Fallback{};
  bool FallbackSeen = false;
  // First-step code of the last possible first step and of the last possible second step: a
  // second step taken from the registers is played only from the first step it belongs to.
  std::uint8_t LastFirstDir = 0, LastSecondStepFirstDir = 0;
  // Set by the free kick when it stopped a sequence that would repeat for ever.
  bool KickLoopEnded = false;
};

// The searches' working values. The turn resets only some of them, and the play of a turn reads
// the trial steps' displacements where no line was chosen, so they can decide a turn as an
// earlier search left them.
struct SearchScratch {
  // The line under trial, and its penalty.
  std::array<TrialStep, 3> Trial{};
  std::int32_t ScorePenalty = 0;
  // The running best score, and the fallback's, with their row sums for ties.
  std::int32_t BestScore = 0;
  std::int8_t BestRowSum = 0;
  std::int32_t FallbackScore = 0;
  std::int8_t FallbackRowSum = 0;
  // Safe lines counted for the opening rule.
  std::uint8_t BookCount = 0;
  // The outcome of the last reply search.
  ReplyOutcome Reply{};
  // The board of the search in bit rows, marked and unmarked as lines are tried.
  SearchBoard Board{};
};

// The computer opponent (the aqua side in Novice and Advanced): its turn of up to three steps,
// its free kicks, and the registers of its search.
class Opponent {
 public:
  // The computer's turn: snapshot, search of every line of up to three steps, choice, play.
  void PlayTurn(Pitch p);
  // Kicks along the best of five headings, again and again while the ball lands on points
  // without a free neighbour.
  void PlayFreeKick(Pitch p);

  // Reads the 15 x 15 window around the marker into the snapshot grid.
  void TakeSnapshot(const Canvas& picture, std::int32_t markerX, std::int32_t markerY);
  // Judges the lime side's replies from (col, row) on `grid`; the outcome goes to Scratch.Reply.
  void JudgeReplies(const AiGrid& grid, int col, int row);

  SearchInputs Inputs;
  SearchResults Results;
  SearchScratch Scratch;

  // Reply-search step tests made since the counter was last cleared (for measurements).
  std::uint64_t ReplyStepTests = 0;

 private:
  // A ray of the free kick: where it ended and after how many steps.
  struct Ray {
    std::int32_t X, Y;
    int Steps;
  };

  void SearchLines(MatchState& m);
  bool TryStep(int level, int col, int row, int dir);
  bool JudgeLine(MatchState& m, bool step3);
  bool OpeningRule(const MatchState& m);
  void ScoreLine(const MatchState& m);
  LineDirs TrialLine() const;
  bool ReachesLeftGoal(int col) const;
  void PlayLine(Pitch p);
  bool SecondStepAllowed(const Pitch& p) const;
  void StopTurnEarly(Pitch p);

  static bool KickBallFree(const Canvas& picture, std::int32_t ballX, std::int32_t ballY);
  static Ray KickRay(const Canvas& picture, std::int32_t ballX, std::int32_t ballY, int heading);
  void KickSnapshot(const Canvas& picture, const Ray& ray, int heading);
  static bool DrawKick(Pitch p, int bestX, int bestY);

  // Lattice points from which a kick started since the picture last changed in this call.
  std::bitset<41 * 31> kickStarts_{};
};

}  // namespace corv
