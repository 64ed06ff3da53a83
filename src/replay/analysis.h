#pragma once
// After a match: how good each turn was. The script is played again; at the start of every turn
// the position is searched as the computer's strongest level searches it, and the score of the
// best line is compared with the score after the turn actually played. It only reads the game.
#include <cstdint>
#include <string>
#include <vector>

#include "opponent/expert_search.h"
#include "opponent/lattice.h"
#include "replay/new_game.h"
#include "replay/script.h"

namespace corv {

struct AnalysedTurn {
  Side side = Side::Lime;
  bool kick = false;            // the turn is a free kick
  int event = 0;                // the script event (1-based) in which the turn began
  int ballCol = 0, ballRow = 0; // the ball's lattice point at the start
  std::vector<std::uint8_t> played;  // directions 1..8 of the turn's steps (or its kick)
  bool goal = false;            // the turn scored (for `scorer`)
  Side scorer = Side::Lime;
  // Scores from lime's view: the best line's at the start, and the position's after the turn.
  int before = 0, after = 0;
  bool hasAfter = false;
  int loss = 0;                 // what the side gave away, >= 0
  ExpertChoice best;            // what the search would have played
  int bestKickLength = 0;       // for a kick: the lattice steps its ray goes
};

struct MatchAnalysis {
  bool started = false;  // the game started (its pictures loaded)
  std::vector<AnalysedTurn> turns;
  // Turn indices of each side's worst turns, worst first.
  std::vector<int> limeMistakes, aquaMistakes;
};

// Positions searched a turn (a quarter of the strongest level's, so that a match takes seconds
// in the page), and how many turns of a side are listed at most.
constexpr std::uint64_t kAnalysisNodes = 250000;
constexpr int kMistakesListed = 3;
// A turn that gives away less than this is no mistake.
constexpr int kMistakeLoss = 60;

// Analyses a match played by `events` with a search of `nodes` positions a turn. Deterministic:
// the same script and budget give the same analysis. Empty when the game could not start.
MatchAnalysis AnalyseMatch(const std::vector<ScriptEvent>& events, const NewGameOptions& options,
                           std::uint64_t nodes = kAnalysisNodes);

// {"turns":[...],"mistakes":{"lime":[...],"aqua":[...]}}: what the page draws.
std::string AnalysisJson(const MatchAnalysis& analysis);

}  // namespace corv
