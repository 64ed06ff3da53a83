#include "replay/notation.h"

#include "field/landing_points.h"

namespace corv {

namespace {

// The score is written over the top middle of the field after a goal: points there say nothing
// about the lines (rows 0..11, columns 10..30 cover it at its largest).
constexpr int kScoreRowLast = 11, kScoreColFirst = 10, kScoreColLast = 30;
// No input of a match makes more actions than this (three steps and a few kicks).
constexpr int kMaxActions = 12;
// A bound on the search, whatever a position holds.
constexpr int kMaxNodes = 20000;

std::uint64_t Mask(int row, bool goal) {
  const std::uint64_t all = (std::uint64_t{1} << kLatticeCols) - 1;
  if (!goal || row > kScoreRowLast) return all;
  const std::uint64_t score = ((std::uint64_t{1} << (kScoreColLast + 1)) - 1) &
                              ~((std::uint64_t{1} << kScoreColFirst) - 1);
  return all & ~score;
}

struct Search {
  const LatticePosition& after;
  bool goal;
  Side scorer;
  // Who may act in one input: in 2 Player a person makes one step or kick an input; against the
  // computer the person's one action comes first and everything after it is the computer's.
  GameMode mode;
  bool anyKick;  // kicks allowed in any phase (the second try)
  int nodes = 0;
  std::vector<ExplainedAction> path;

  // Every point the trial has used is used after the input too.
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
        ExplainedAction a;
        a.from = p;
        a.from.Phase = kick == 1 ? TurnPhase::Kick : TurnPhase::Steps;
        a.action.kick = kick == 1;
        a.action.dir = static_cast<std::uint8_t>(dir);
        const Side actor = kick == 0 ? p.ToMove : OtherSide(p.ToMove);
        if (depth > 0 && (mode == GameMode::TwoPlayer || (mode != GameMode::None && actor == Side::Lime)))
          continue;
        if (kick == 0) {
          // A step goes to an untouched point (in a goal mouth the goal line's points are).
          if (!LatticeBoard::Bit(b.StepFree, col, row)) continue;
          // During a free kick a neighbour that is a landing point is kicked to, never stepped to.
          if (p.Phase == TurnPhase::Kick && b.RayLength(dir) == 1) continue;
          a.side = p.ToMove;
          // A stuck side may still step instead of letting the other kick: its turn goes on.
          a.startsTurn = p.StepsInTurn == 0;
          q.Phase = TurnPhase::Steps;
        } else {
          const int length = b.RayLength(dir);
          if (length == 0) continue;
          a.action.length = static_cast<std::uint8_t>(length);
          a.side = OtherSide(p.ToMove);
          a.startsTurn = true;
          q.Phase = TurnPhase::Kick;
        }
        const ActionResult result = PlayAction(q, dir);
        // The blocked test does not end the stuck side's turn: it counts on if it steps.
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

}  // namespace

bool ExplainMove(const LatticePosition& before, const LatticePosition& after, bool goal, Side scorer,
                 GameMode mode, std::vector<ExplainedAction>& out) {
  for (const bool anyKick : {false, true}) {
    Search s{after, goal, scorer, mode, anyKick, 0, {}};
    if (s.Try(before, 0)) {
      out = std::move(s.path);
      return true;
    }
  }
  return false;
}

void TurnLog::Before(const Game& game) {
  state_ = game.State();
  before_ = game.Lattice();
}

void TurnLog::After(const Game& game, int event) {
  const MatchState& was = state_;
  const MatchState& now = game.State();
  if (was.OnTitleScreen) {
    if (!now.OnTitleScreen) turns_.clear();  // a new match
    return;
  }
  // A rally that starts moves no ball; a match left for the title screen keeps its list.
  if (was.RallyOver || now.OnTitleScreen || game.Ended()) return;
  const bool goal = now.LimeGoals != was.LimeGoals || now.AquaGoals != was.AquaGoals;
  const Side scorer = now.LimeGoals != was.LimeGoals ? Side::Lime : Side::Aqua;
  // Every step and kick moves the ball; an input that leaves it where it was (the marker moved,
  // a click refused) played nothing.
  if (!goal && now.FromX == was.FromX && now.FromY == was.FromY) return;
  const LatticePosition after = game.Lattice();
  // Space before the first turn of a match hands the kickoff to aqua (the computer then plays
  // its turn in the same input).
  LatticePosition before = before_;
  if (!was.KickoffGiven && now.KickoffGiven) before.ToMove = Side::Aqua;
  // Novice and Advanced play a whole line of three steps from wherever the ball is, whatever
  // steps the side had counted (a person may have stepped for the stuck computer).
  if ((was.Mode == GameMode::Novice || was.Mode == GameMode::Advanced) && before.ToMove == Side::Aqua &&
      !was.FreeKickActive)
    before.StepsInTurn = 0;
  std::vector<ExplainedAction> actions;
  if (!ExplainMove(before, after, goal, scorer, was.Mode, actions)) {
    Turn t;
    t.side = was.Side;
    t.unexplained = true;
    t.goal = goal;
    t.scorer = scorer;
    t.event = event;
    turns_.push_back(t);
    return;
  }
  for (const ExplainedAction& a : actions) {
    const bool fresh = turns_.empty() || a.startsTurn || turns_.back().side != a.side ||
                       turns_.back().goal || turns_.back().unexplained ||
                       (!turns_.back().actions.empty() && turns_.back().actions.back().kick);
    if (fresh) {
      Turn t;
      t.side = a.side;
      turns_.push_back(t);
    }
    turns_.back().actions.push_back(a.action);
    turns_.back().actions.back().event = event;
    turns_.back().event = event;
  }
  if (goal && !turns_.empty()) {
    turns_.back().goal = true;
    turns_.back().scorer = scorer;
  }
}

const char* SideName(Side side) { return side == Side::Lime ? "lime" : "aqua"; }

std::string TurnText(const Turn& turn) {
  // Directions 1..8 clockwise from up-left.
  static constexpr const char* kArrows[] = {"", "\u2196", "\u2191", "\u2197", "\u2192",
                                            "\u2198", "\u2193", "\u2199", "\u2190"};
  std::string text;
  if (turn.unexplained) text = "?";
  for (const BallAction& a : turn.actions) {
    if (a.kick) {
      if (!text.empty()) text += ' ';
      text += "kick ";
      text += kArrows[a.dir];
      text += std::to_string(a.length);
    } else {
      if (!text.empty() && text.back() >= '0' && text.back() <= '9') text += ' ';
      text += kArrows[a.dir];
    }
  }
  if (turn.goal) text += turn.scorer == turn.side ? " goal" : " own goal";
  return text;
}

std::string TurnListText(const std::vector<Turn>& turns) {
  std::string out;
  for (std::size_t i = 0; i < turns.size(); ++i)
    out += std::to_string(i + 1) + ". " + SideName(turns[i].side) + ": " + TurnText(turns[i]) + "\n";
  return out;
}

std::vector<Turn> ReplayTurns(const std::vector<ScriptEvent>& events, const NewGameOptions& options) {
  std::unique_ptr<Game> game = NewGame(options);
  TurnLog log;
  if (game == nullptr) return {};
  for (std::size_t i = 0; i < events.size() && !game->Ended(); ++i) {
    log.Before(*game);
    ApplyEvent(*game, events[i]);
    log.After(*game, static_cast<int>(i + 1));
  }
  return log.Turns();
}

}  // namespace corv
