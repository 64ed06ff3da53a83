/*
 * Replays a recorded script in a fresh game, cuts the play into turns and judges each turn with
 * the computer's search. CollectTurns compares the lattice before and after every event and has
 * ExplainMove turn the difference into actions. AnalyseMatch then searches all the turn starts
 * before it works out any loss, because a turn's score afterwards is usually the next turn's score
 * at its start. Stored scores are in lime's view, so aqua gains when they fall. AnalysisJson
 * writes the result as text.
 */
#include "replay/analysis.h"

#include <algorithm>

#include "field/landing_points.h"
#include "game/game.h"
#include "replay/notation.h"

namespace corv {

namespace {

// A turn as the replay shows it, before it is searched.
struct PlayedTurn {
  AnalysedTurn turn;
  LatticePosition start;
  bool broken = false;  // an input the model could not explain ended it: no score after it
  // Set with a goal, so that the next action opens a new turn even if the same side acts.
  bool rallyEnd = false;
};

std::vector<PlayedTurn> CollectTurns(const std::vector<ScriptEvent>& events, const NewGameOptions& options,
                                     bool& started) {
  std::vector<PlayedTurn> turns;
  auto game = NewGame(options);
  started = game != nullptr;
  if (game == nullptr) return turns;
  for (std::size_t i = 0; i < events.size() && !game->Ended(); ++i) {
    // A copy, since ApplyEvent changes the game and the old goals, mode and flags are still needed
    // below.
    const MatchState was = game->State();
    LatticePosition before = game->Lattice();
    ApplyEvent(*game, events[i]);
    const MatchState& now = game->State();
    if (was.OnTitleScreen) {
      if (!now.OnTitleScreen) turns.clear();  // a new match
      continue;
    }
    if (was.RallyOver || now.OnTitleScreen || game->Ended()) continue;
    const bool goal = now.LimeGoals != was.LimeGoals || now.AquaGoals != was.AquaGoals;
    const Side scorer = now.LimeGoals != was.LimeGoals ? Side::Lime : Side::Aqua;
    if (!goal && now.FromX == was.FromX && now.FromY == was.FromY) continue;
    const LatticePosition after = game->Lattice();
    // The event that sets KickoffGiven is explained as starting with aqua, whichever side the
    // earlier position names.
    if (!was.KickoffGiven && now.KickoffGiven) before.ToMove = Side::Aqua;
    if ((was.Mode == GameMode::Novice || was.Mode == GameMode::Advanced) && before.ToMove == Side::Aqua &&
        !was.FreeKickActive)
      before.StepsInTurn = 0;
    std::vector<ExplainedAction> path;
    // An unexplained move leaves a gap: the turn before it gets no score afterwards, and the next
    // explained action cannot join it.
    if (!ExplainMove(before, after, goal, scorer, was.Mode, path)) {
      if (!turns.empty()) turns.back().broken = true;
      continue;
    }
    for (const ExplainedAction& a : path) {
      // One event may hold actions of both sides, so the path is split here. Lime steps 3 and 4
      // followed by aqua step 7 give two turns, [3,4] and [7]. A kick always stands alone.
      const bool fresh = turns.empty() || a.startsTurn || turns.back().turn.side != a.side ||
                         turns.back().rallyEnd || turns.back().broken || turns.back().turn.kick ||
                         a.action.kick;
      if (fresh) {
        PlayedTurn t;
        t.turn.side = a.side;
        t.turn.kick = a.action.kick;
        t.turn.event = static_cast<int>(i) + 1;
        t.turn.ballCol = a.from.Board.BallCol;
        t.turn.ballRow = a.from.Board.BallRow;
        t.start = a.from;
        turns.push_back(t);
      }
      turns.back().turn.played.push_back(a.action.dir);
    }
    if (goal) {
      turns.back().turn.goal = true;
      turns.back().turn.scorer = scorer;
      turns.back().rallyEnd = true;
    }
  }
  return turns;
}

int LimeView(Side side, int score) { return side == Side::Lime ? score : -score; }

// The order of the steps counts: the same steps played in another order are a different line.
bool SameLine(const AnalysedTurn& t) {
  if (t.kick) return t.played.size() == 1 && t.played[0] == t.best.KickDir;
  if (static_cast<int>(t.played.size()) != t.best.StepCount) return false;
  for (int i = 0; i < t.best.StepCount; ++i)
    if (t.played[i] != t.best.Steps[i]) return false;
  return true;
}

// Gives indices into `turns`, not turns. A loss of exactly 60 is listed, 59 is not.
std::vector<int> Worst(const std::vector<AnalysedTurn>& turns, Side side) {
  std::vector<int> list;
  for (std::size_t i = 0; i < turns.size(); ++i)
    if (turns[i].side == side && turns[i].loss >= kMistakeLoss) list.push_back(static_cast<int>(i));
  // Worst first; an earlier turn before a later one of the same loss.
  std::stable_sort(list.begin(), list.end(), [&](int a, int b) { return turns[a].loss > turns[b].loss; });
  if (list.size() > kMistakesListed) list.resize(kMistakesListed);
  return list;
}

// The score from lime's view once `line` has been played from `start`: a goal's, or the search's
// for whoever acts then.
int ScoreAfterLine(ExpertSearch& search, const LatticePosition& start, const ExpertChoice& line) {
  LatticePosition p = start;
  const int count = start.Phase == TurnPhase::Kick ? 1 : line.StepCount;
  for (int k = 0; k < count; ++k) {
    const int dir = start.Phase == TurnPhase::Kick ? line.KickDir : line.Steps[k];
    // A direction outside the valid range ends the line early, and the position reached so far is
    // scored.
    if (dir < 1 || dir > kDirections) break;
    const ActionResult r = PlayAction(p, dir);
    if (r == ActionResult::LimeGoal) return ExpertSearch::kWin;
    if (r == ActionResult::AquaGoal) return -ExpertSearch::kWin;
  }
  const ExpertChoice reply = search.Choose(p, p.Actor());
  return LimeView(p.Actor(), reply.Score);
}

}  // namespace

MatchAnalysis AnalyseMatch(const std::vector<ScriptEvent>& events, const NewGameOptions& options,
                           std::uint64_t nodes) {
  MatchAnalysis out;
  std::vector<PlayedTurn> played = CollectTurns(events, options, out.started);
  ExpertSearch search;
  search.NodeBudget = nodes;
  // A search's score leans towards the side to act; a turn is judged by the position after it
  // against the position after the best line, both with the other side to act, so the lean cancels.
  std::vector<int> bestAfter(played.size());
  // Each turn costs up to two searches: one from its start, and one after the best line unless
  // that line scores.
  for (std::size_t i = 0; i < played.size(); ++i) {
    PlayedTurn& p = played[i];
    p.turn.best = search.Choose(p.start, p.start.Actor());
    p.turn.before = LimeView(p.turn.side, p.turn.best.Score);
    bestAfter[i] = ScoreAfterLine(search, p.start, p.turn.best);
    if (p.turn.kick) p.turn.bestKickLength = p.start.Board.RayLength(p.turn.best.KickDir);
  }
  for (std::size_t i = 0; i < played.size(); ++i) {
    AnalysedTurn& t = played[i].turn;
    if (t.goal) {
      t.after = t.scorer == Side::Lime ? ExpertSearch::kWin : -ExpertSearch::kWin;
      t.hasAfter = true;
    } else if (!played[i].broken && i + 1 < played.size()) {
      // The next turn starts where this one ended, so its score is reused without another search.
      // The last turn has no successor and, without a goal, keeps loss 0.
      t.after = played[i + 1].turn.before;
      t.hasAfter = true;
    }
    // With 120 after the best line and 40 after the turn played, lime loses 80; for aqua, -120 and
    // -40 also give 80. A turn that beats the searched line counts as 0, not as a negative loss.
    if (t.hasAfter && !SameLine(t))
      t.loss = std::max(0, t.side == Side::Lime ? bestAfter[i] - t.after : t.after - bestAfter[i]);
    out.turns.push_back(t);
  }
  out.limeMistakes = Worst(out.turns, Side::Lime);
  out.aquaMistakes = Worst(out.turns, Side::Aqua);
  return out;
}

std::string AnalysisJson(const MatchAnalysis& a) {
  auto side = [](Side s) { return s == Side::Lime ? "\"lime\"" : "\"aqua\""; };
  auto list = [](const std::vector<int>& l) {
    std::string s = "[";
    for (std::size_t i = 0; i < l.size(); ++i) s += (i ? "," : "") + std::to_string(l[i]);
    return s + "]";
  };
  std::string j = "{\"turns\":[";
  for (std::size_t i = 0; i < a.turns.size(); ++i) {
    const AnalysedTurn& t = a.turns[i];
    if (i) j += ',';
    j += "{\"side\":" + std::string(side(t.side)) + ",\"kick\":" + (t.kick ? "true" : "false") +
         ",\"event\":" + std::to_string(t.event) + ",\"ball\":[" + std::to_string(t.ballCol) + "," +
         std::to_string(t.ballRow) + "],\"played\":[";
    for (std::size_t k = 0; k < t.played.size(); ++k) j += (k ? "," : "") + std::to_string(t.played[k]);
    // Without a score afterwards `after` is null, because the stored 0 would read as an even
    // position.
    j += "],\"goal\":" + std::string(t.goal ? side(t.scorer) : "null") +
         ",\"before\":" + std::to_string(t.before) +
         ",\"after\":" + (t.hasAfter ? std::to_string(t.after) : "null") +
         ",\"loss\":" + std::to_string(t.loss) + ",\"best\":{\"kick\":" + (t.kick ? "true" : "false") +
         ",\"dirs\":[";
    if (t.kick) {
      j += std::to_string(t.best.KickDir);
    } else {
      for (int k = 0; k < t.best.StepCount; ++k) j += (k ? "," : "") + std::to_string(t.best.Steps[k]);
    }
    j += "],\"length\":" + std::to_string(t.bestKickLength) + "}}";
  }
  // The mistakes are 0-based indices into the turns array, while `event` counts from 1.
  j += "],\"mistakes\":{\"lime\":" + list(a.limeMistakes) + ",\"aqua\":" + list(a.aquaMistakes) + "}}";
  return j;
}

}  // namespace corv
