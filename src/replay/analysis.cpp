#include "replay/analysis.h"

#include <algorithm>

#include "field/landing_points.h"
#include "game/game_access.h"

namespace corv {

namespace {

// The score is written over the top middle of the field after a goal: points there say nothing
// about the lines.
constexpr int kScoreRowLast = 11, kScoreColFirst = 10, kScoreColLast = 30;
// No input of a match makes more actions than this, and the explanation's bound.
constexpr int kMaxActions = 12;
constexpr int kMaxNodes = 20000;

std::uint64_t Mask(int row, bool goal) {
  const std::uint64_t all = (std::uint64_t{1} << kLatticeCols) - 1;
  if (!goal || row > kScoreRowLast) return all;
  const std::uint64_t score = ((std::uint64_t{1} << (kScoreColLast + 1)) - 1) &
                              ~((std::uint64_t{1} << kScoreColFirst) - 1);
  return all & ~score;
}

// One action that explains part of an input, with the position it was played from.
struct Action {
  LatticePosition from;
  bool kick = false;
  std::uint8_t dir = 0;
  Side side = Side::Lime;
  bool startsTurn = false;
};

// Finds the steps and kicks that lead from the field before an input to the field after it, by
// the rules of the lattice model (the turn list's rules).
struct Explain {
  const LatticePosition& after;
  bool goal;
  Side scorer;
  GameMode mode;
  bool anyKick;
  int nodes = 0;
  std::vector<Action> path;

  bool Consistent(const LatticeBoard& b) const {
    for (int r = 0; r < kLatticeRows; ++r)
      if ((after.Board.StepFree[r] & ~b.StepFree[r] & Mask(r, goal)) != 0) return false;
    return true;
  }
  bool Same(const LatticeBoard& b) const {
    for (int r = 0; r < kLatticeRows; ++r)
      if (((after.Board.StepFree[r] ^ b.StepFree[r]) & Mask(r, goal)) != 0) return false;
    return true;
  }

  bool Try(const LatticePosition& p, int depth) {
    if (depth >= kMaxActions || ++nodes > kMaxNodes) return false;
    const LatticeBoard& b = p.Board;
    for (int kick = 0; kick < 2; ++kick) {
      if (kick == 1 && p.Phase != TurnPhase::Kick && !anyKick) continue;
      for (int dir = 1; dir <= kDirections; ++dir) {
        const int col = b.BallCol + kRayCol[dir], row = b.BallRow + kRayRow[dir];
        if (col < 0 || col >= kLatticeCols || row < 0 || row >= kLatticeRows) continue;
        LatticePosition q = p;
        Action a;
        a.from = p;
        a.kick = kick == 1;
        a.dir = static_cast<std::uint8_t>(dir);
        const Side actor = kick == 0 ? p.ToMove : OtherSide(p.ToMove);
        if (depth > 0 && (mode == GameMode::TwoPlayer || (mode != GameMode::None && actor == Side::Lime)))
          continue;
        if (kick == 0) {
          if (!LatticeBoard::Bit(b.StepFree, col, row)) continue;
          if (p.Phase == TurnPhase::Kick && b.RayLength(dir) == 1) continue;
          a.side = p.ToMove;
          a.startsTurn = p.StepsInTurn == 0;
          q.Phase = TurnPhase::Steps;
          a.from.Phase = TurnPhase::Steps;
        } else {
          if (b.RayLength(dir) == 0) continue;
          a.side = OtherSide(p.ToMove);
          a.startsTurn = true;
          q.Phase = TurnPhase::Kick;
          a.from.Phase = TurnPhase::Kick;
        }
        const ActionResult result = PlayAction(q, dir);
        if (kick == 0 && q.Phase == TurnPhase::Kick && q.ToMove == p.ToMove)
          q.StepsInTurn = static_cast<std::int8_t>(p.StepsInTurn + 1);
        if (!Consistent(q.Board)) continue;
        path.push_back(a);
        if (result != ActionResult::Play) {
          const Side s = result == ActionResult::LimeGoal ? Side::Lime : Side::Aqua;
          if (goal && s == scorer && Same(q.Board)) return true;
        } else {
          if (!goal && Same(q.Board) && q.Board.BallCol == after.Board.BallCol &&
              q.Board.BallRow == after.Board.BallRow)
            return true;
          if (Try(q, depth + 1)) return true;
        }
        path.pop_back();
      }
    }
    return false;
  }
};

// A turn as the replay shows it, before it is searched.
struct PlayedTurn {
  AnalysedTurn turn;
  LatticePosition start;
  bool broken = false;  // an input the model could not explain ended it: no score after it
  bool rallyEnd = false;
};

std::vector<PlayedTurn> CollectTurns(const std::vector<ScriptEvent>& events, const NewGameOptions& options,
                                     bool& started) {
  std::vector<PlayedTurn> turns;
  auto game = NewGame(options);
  started = game != nullptr;
  if (game == nullptr) return turns;
  for (std::size_t i = 0; i < events.size() && !game->Ended(); ++i) {
    const MatchState was = game->State();
    LatticePosition before = GameTestAccess::ExpertView(*game);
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
    const LatticePosition after = GameTestAccess::ExpertView(*game);
    if (!was.KickoffGiven && now.KickoffGiven) before.ToMove = Side::Aqua;
    if ((was.Mode == GameMode::Novice || was.Mode == GameMode::Advanced) && before.ToMove == Side::Aqua &&
        !was.FreeKickActive)
      before.StepsInTurn = 0;
    std::vector<Action> path;
    for (const bool anyKick : {false, true}) {
      Explain e{after, goal, scorer, was.Mode, anyKick, 0, {}};
      if (e.Try(before, 0)) {
        path = std::move(e.path);
        break;
      }
    }
    if (path.empty()) {
      if (!turns.empty()) turns.back().broken = true;
      continue;
    }
    for (const Action& a : path) {
      const bool fresh = turns.empty() || a.startsTurn || turns.back().turn.side != a.side ||
                         turns.back().rallyEnd || turns.back().broken || turns.back().turn.kick ||
                         a.kick;
      if (fresh) {
        PlayedTurn t;
        t.turn.side = a.side;
        t.turn.kick = a.kick;
        t.turn.event = static_cast<int>(i) + 1;
        t.turn.ballCol = a.from.Board.BallCol;
        t.turn.ballRow = a.from.Board.BallRow;
        t.start = a.from;
        turns.push_back(t);
      }
      turns.back().turn.played.push_back(a.dir);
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

bool SameLine(const AnalysedTurn& t) {
  if (t.kick) return t.played.size() == 1 && t.played[0] == t.best.KickDir;
  if (static_cast<int>(t.played.size()) != t.best.StepCount) return false;
  for (int i = 0; i < t.best.StepCount; ++i)
    if (t.played[i] != t.best.Steps[i]) return false;
  return true;
}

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
      t.after = played[i + 1].turn.before;
      t.hasAfter = true;
    }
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
  j += "],\"mistakes\":{\"lime\":" + list(a.limeMistakes) + ",\"aqua\":" + list(a.aquaMistakes) + "}}";
  return j;
}

}  // namespace corv
