// corvanta-arena: whole matches between move choosers, played through the game's own handlers.
//
//   corvanta-arena MODE LIME [--matches N] [--goals G] [--seed S] [--nodes N] [--lime-nodes N]
//                  [--record FILE]
//
// MODE is the level of the aqua side: novice, advanced or expert (the Expert as aqua). LIME is
// the chooser of the lime side: expert (the Expert's search) or heuristic (a simple player: a
// goal when it sees one, never a line that leaves it stuck or lets aqua's next turn leave it
// stuck, a line that leaves aqua stuck, else the line that ends furthest left). In every rally
// the lime side's first turn is a random line (from the seed), so that matches differ. A match
// lasts until G goals have been scored.
//
// Prints each match, then goals, own goals (and how many could have been avoided), missed
// one-turn goals, and think times per turn of every side the Expert plays (this thread's
// processor time). --record writes the inputs of the first match as a replay script.
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "game/game_access.h"
#include "replay/new_game.h"
#include "opponent/expert_search.h"
#include "opponent/lattice.h"
#include "replay/rng.h"
#include "replay/script.h"

namespace corv {
namespace {

// Think times are this thread's processor time: what one core spends, whatever else the
// machine runs meanwhile.
struct Clock {
  using time_point = double;
  static double now() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e3 * static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_nsec);
  }
};

double Ms(double a, double b) { return b - a; }

// The model as the Expert reads it.
LatticePosition View(const Game& g) { return GameTestAccess::ExpertView(g); }

// What the acting side can bring about within its turn (every action until the other side
// acts): a goal of its own, and a way without an own goal.
struct TurnReach {
  bool goal = false;
  bool ownGoalFree = false;
};

void Explore(const LatticePosition& p, Side actor, int depth, TurnReach& out) {
  for (int d = 1; d <= kDirections && !(out.goal && out.ownGoalFree); ++d) {
    const bool possible = p.Phase == TurnPhase::Kick ? p.Board.RayLength(d) > 0 : p.Board.CanStep(d);
    if (!possible) continue;
    LatticePosition q = p;
    const ActionResult r = PlayAction(q, d);
    if (r != ActionResult::Play) {
      const bool mine = (r == ActionResult::AquaGoal) == (actor == Side::Aqua);
      out.goal = out.goal || mine;
      out.ownGoalFree = out.ownGoalFree || mine;
      continue;
    }
    // A run of kicks is followed a few times only; a longer one counts as no own goal.
    if (q.Actor() != actor || depth >= 8) {
      out.ownGoalFree = true;
      continue;
    }
    Explore(q, actor, depth + 1, out);
  }
}

TurnReach Reach(const LatticePosition& p) {
  TurnReach out;
  Explore(p, p.Actor(), 0, out);
  return out;
}

// Every line of the acting side's turn, to the point where the other side acts or the rally
// ends: its first action, how it ends, and where the ball is then.
struct Line {
  std::uint8_t first;
  ActionResult result;
  bool stuckSelf;    // the actor got stuck: the other side kicks
  bool otherStuck;   // the other side is stuck: the actor kicks
  bool blockable;    // the other side has a turn that leaves the actor stuck: it kicks then
  int endCol;
};

// Whether the side to move in `p` has a line of its turn that ends with the ball blocked, so
// that the other side starts its next turn stuck and this side kicks.
bool CanLeaveStuck(const LatticePosition& p) {
  if (p.Phase != TurnPhase::Steps) return false;
  const Side mover = p.Actor();
  for (int d = 1; d <= kDirections; ++d) {
    if (!p.Board.CanStep(d)) continue;
    LatticePosition q = p;
    if (PlayAction(q, d) != ActionResult::Play || q.Actor() != mover) continue;
    if (q.Phase == TurnPhase::Kick) return true;
    if (CanLeaveStuck(q)) return true;
  }
  return false;
}

void Lines(const LatticePosition& p, Side actor, std::uint8_t first, std::vector<Line>& out) {
  for (int d = 1; d <= kDirections; ++d) {
    const bool possible = p.Phase == TurnPhase::Kick ? p.Board.RayLength(d) > 0 : p.Board.CanStep(d);
    if (!possible) continue;
    LatticePosition q = p;
    const ActionResult r = PlayAction(q, d);
    const std::uint8_t f = first != 0 ? first : static_cast<std::uint8_t>(d);
    const bool turnGoesOn = r == ActionResult::Play && q.Actor() == actor && q.Phase == TurnPhase::Steps &&
                            p.Phase == TurnPhase::Steps;
    if (turnGoesOn) {
      Lines(q, actor, f, out);
      continue;
    }
    const bool stuckSelf = r == ActionResult::Play && q.Actor() != actor && q.Phase == TurnPhase::Kick;
    const bool otherStuck = r == ActionResult::Play && q.Actor() == actor && q.Phase == TurnPhase::Kick;
    // Where the turn simply passes, the other side may end its own turn with this side stuck.
    const bool blockable = r == ActionResult::Play && !stuckSelf && !otherStuck && CanLeaveStuck(q);
    out.push_back({f, r, stuckSelf, otherStuck, blockable, q.Board.BallCol});
  }
}

// The simple player of the issue, for either side: a goal, else never a line that leaves it
// stuck (inside its turn, or at the end of the other side's next turn), a line that leaves the
// other side stuck, else the line that ends nearest its target. Being stuck when the other side's
// turn ends costs as much as being stuck inside its own: either way the other side kicks, and
// the old levels take every line that leaves lime stuck, so a player that does not look at them
// is kicked back towards its own goal after nearly every turn.
std::uint8_t Heuristic(const LatticePosition& p, Rng& rng, bool random, std::uint16_t allowed) {
  const Side actor = p.Actor();
  std::vector<Line> lines, all;
  Lines(p, actor, 0, all);
  for (const Line& l : all)
    if (((allowed >> l.first) & 1u) != 0) lines.push_back(l);
  if (lines.empty()) lines = all;
  if (lines.empty()) return 0;
  std::vector<int> value(lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& l = lines[i];
    const bool mine = (l.result == ActionResult::AquaGoal) == (actor == Side::Aqua);
    int v = -std::abs(l.endCol - TargetCol(actor));
    if (l.result != ActionResult::Play) v = mine ? 1000 : -1000;
    else if (l.stuckSelf) v -= 500;
    else if (l.otherStuck) v += 100;
    else if (l.blockable) v -= 200;
    // The random opening: any line that neither scores against itself nor leaves it stuck.
    if (random && l.result == ActionResult::Play && !l.stuckSelf && !l.blockable) v = 0;
    value[i] = v;
  }
  const int best = *std::max_element(value.begin(), value.end());
  std::vector<std::uint8_t> firsts;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (value[i] == best) firsts.push_back(lines[i].first);
  return firsts[static_cast<std::size_t>(rng.Below(static_cast<int>(firsts.size())))];
}

struct SideFigures {
  int goals = 0, ownGoals = 0, avoidableOwnGoals = 0, oneTurnGoals = 0, missedOneTurnGoals = 0;
  std::vector<double> thinkMs;
  std::vector<int> depths;
  std::vector<double> nodes;
};

struct Options {
  std::string mode, lime, record;
  int matches = 20, goals = 10;
  std::uint64_t seed = 1, nodes = ExpertSearch::kDefaultNodeBudget, limeNodes = 0;
};

class Arena {
 public:
  explicit Arena(const Options& o) : o_(o), rng_(o.seed) { limeSearch_.NodeBudget = o.limeNodes ? o.limeNodes : o.nodes; }

  bool PlayMatch(int index) {
    NewGameOptions no;
    no.assetsDir = CORVANTA_SOURCE_DIR "/assets";
    game_ = NewGame(no);
    if (game_ == nullptr) return false;
    recording_ = index == 0 && !o_.record.empty();
    record_ = "# corvanta-arena " + o_.mode + " " + o_.lime + ", seed " + std::to_string(o_.seed) + "\n";
    GameTestAccess::ExpertOf(*game_).Search.NodeBudget = o_.nodes;
    const int key = o_.mode == "novice" ? 112 : o_.mode == "advanced" ? 114 : 115;
    Game& g = *game_;
    Press(key);
    const MatchState& m = g.State();
    int inputs = 0, rallyInputs = 0;
    bool limeOpened = false;
    while (m.LimeGoals + m.AquaGoals < o_.goals) {
      if (++inputs > 200000) return false;
      if (m.RallyOver) {
        Press(13);
        limeOpened = false;
        rallyInputs = 0;
        continue;
      }
      if (++rallyInputs > 3000) {
        ++stalledRallies_;
        Press(27);  // a rally that goes nowhere: the match ends here
        return true;
      }
      const bool kickOffer = m.FreeKickActive;
      const Side actor = kickOffer ? OtherSide(m.Side) : m.Side;
      if (actor == Side::Aqua && !kickOffer) {
        AquaTurn();
        continue;
      }
      // Lime to act (or, in the old levels, a person to play aqua's kick: the worst for aqua).
      LimeDecision(limeOpened);
      limeOpened = true;
    }
    std::printf("match %d: lime %d aqua %d\n", index, m.LimeGoals, m.AquaGoals);
    if (index == 0 && !o_.record.empty()) {
      FILE* f = std::fopen(o_.record.c_str(), "w");
      if (f == nullptr || std::fputs(record_.c_str(), f) < 0 || std::fclose(f) != 0)
        std::fprintf(stderr, "corvanta-arena: cannot write %s\n", o_.record.c_str());
    }
    std::fflush(stdout);
    return true;
  }

  void Report() const {
    const double total = lime_.goals + aqua_.goals;
    std::printf("\n%s (aqua) vs %s lime, %d matches to %d goals, seed %llu, nodes %llu\n",
                o_.mode.c_str(), o_.lime.c_str(), o_.matches, o_.goals,
                static_cast<unsigned long long>(o_.seed), static_cast<unsigned long long>(o_.nodes));
    auto side = [total](const char* name, const SideFigures& f) {
      std::printf("%-5s goals %4d (%5.1f %%)  own goals %d (avoidable %d)  one-turn goals taken %d, missed %d\n",
                  name, f.goals, total > 0 ? 100.0 * f.goals / total : 0.0, f.ownGoals,
                  f.avoidableOwnGoals, f.oneTurnGoals - f.missedOneTurnGoals, f.missedOneTurnGoals);
      if (f.thinkMs.empty()) return;
      std::vector<double> t = f.thinkMs;
      std::sort(t.begin(), t.end());
      std::vector<int> d = f.depths;
      std::sort(d.begin(), d.end());
      std::vector<double> n = f.nodes;
      std::sort(n.begin(), n.end());
      std::printf("      think per turn: median %.2f ms, worst %.2f ms over %zu turns", t[t.size() / 2],
                  t.back(), t.size());
      if (!d.empty())
        std::printf("; depth median %d (min %d, max %d); nodes median %.0f", d[d.size() / 2], d.front(),
                    d.back(), n[n.size() / 2]);
      std::printf("\n");
    };
    side("lime", lime_);
    side("aqua", aqua_);
    std::printf("stalled rallies: %d\n", stalledRallies_);
  }

 private:
  // Every input goes to the game through its handlers, and into the record of the first match.
  void Press(int key) {
    game_->OnKey(key);
    if (recording_) record_ += FormatEvent({ScriptEvent::Kind::Key, key, 0, 0, 0}) + "\n";
  }
  void Click(int x, int y) {
    game_->OnMouseDown(MouseButton::Left, x, y);
    if (recording_) record_ += FormatEvent({ScriptEvent::Kind::Down, 0, 0, x, y}) + "\n";
  }

  // Counts a goal scored during one input; `lime` says whether lime acted with it.
  void CountGoals(int limeBefore, int aquaBefore, bool limeMovedLast) {
    const MatchState& m = game_->State();
    if (m.LimeGoals > limeBefore) {
      ++lime_.goals;
      if (!limeMovedLast) ++aqua_.ownGoals;
    }
    if (m.AquaGoals > aquaBefore) {
      ++aqua_.goals;
      if (limeMovedLast) ++lime_.ownGoals;
    }
  }

  void AquaTurn() {
    Game& g = *game_;
    const MatchState& m = g.State();
    const LatticePosition root = View(g);
    const TurnReach reach = Reach(root);
    const int lb = m.LimeGoals, ab = m.AquaGoals;
    const auto t0 = Clock::now();
    Press(32);
    const auto t1 = Clock::now();
    const bool scored = m.AquaGoals > ab && m.MarkerX == 320;
    if (reach.goal) {
      ++aqua_.oneTurnGoals;
      if (!scored) ++aqua_.missedOneTurnGoals;
    }
    if (m.LimeGoals > lb && reach.ownGoalFree) ++aqua_.avoidableOwnGoals;
    CountGoals(lb, ab, false);
    if (o_.mode == "expert") {
      aqua_.thinkMs.push_back(Ms(t0, t1));
      const ExpertChoice& c = GameTestAccess::ExpertOf(g).LastLine();
      aqua_.depths.push_back(c.Depth);
      aqua_.nodes.push_back(static_cast<double>(c.Nodes));
    }
  }

  void LimeDecision(bool opened) {
    Game& g = *game_;
    const MatchState& m = g.State();
    const LatticePosition root = View(g);
    const bool forAqua = root.Actor() == Side::Aqua;  // a person plays aqua's kick
    std::uint8_t dir = 0;
    const auto t0 = Clock::now();
    // As the game does for the Expert: no kick that brings a board of this run of kicks back.
    std::uint16_t allowed = 0x1FE;
    if (root.Phase == TurnPhase::Kick) {
      kickedFrom_.push_back(root.Board.Fingerprint());
      allowed = 0;
      for (int d = 1; d <= kDirections; ++d) {
        LatticeBoard after = root.Board;
        after.Kick(d, after.RayLength(d));
        if (std::find(kickedFrom_.begin(), kickedFrom_.end(), after.Fingerprint()) == kickedFrom_.end())
          allowed |= 1u << d;
      }
    } else {
      kickedFrom_.clear();
    }
    const bool planned = root.Phase == TurnPhase::Steps && root.StepsInTurn != 0 && planNext_ < plan_.StepCount;
    if (o_.lime == "expert" && planned) {
      dir = plan_.Steps[planNext_++];
    } else if (o_.lime == "expert" && (opened || root.Phase == TurnPhase::Kick || forAqua)) {
      plan_ = limeSearch_.Choose(root, Side::Lime, allowed);
      planNext_ = 1;
      dir = root.Phase == TurnPhase::Kick ? plan_.KickDir : plan_.Steps[0];
      if (root.Phase == TurnPhase::Kick) planNext_ = plan_.StepCount;
      const auto t1 = Clock::now();
      if (!forAqua) {
        lime_.thinkMs.push_back(Ms(t0, t1));
        lime_.depths.push_back(plan_.Depth);
        lime_.nodes.push_back(static_cast<double>(plan_.Nodes));
      }
    } else {
      planNext_ = plan_.StepCount;
      dir = Heuristic(root, rng_, !opened && root.Phase == TurnPhase::Steps && !forAqua, allowed);
    }
    if (dir == 0) {
      Press(27);  // no move at all: give the rally up (never seen)
      return;
    }
    // One-turn goals and own goals of the lime side, counted at the start of its turns.
    if (!forAqua && (root.Phase == TurnPhase::Kick || root.StepsInTurn == 0)) {
      const TurnReach reach = Reach(root);
      if (reach.goal && !limeChance_) {
        ++lime_.oneTurnGoals;
        limeChance_ = true;
      }
      limeOwnGoalFree_ = reach.ownGoalFree;
    }
    std::int32_t x, y;
    if (root.Phase == TurnPhase::Kick) {
      x = GameTestAccess::Landing(g).EndX(dir);
      y = GameTestAccess::Landing(g).EndY(dir);
    } else {
      x = m.FromX + 16 * kRayCol[dir];
      y = m.FromY + 16 * kRayRow[dir];
    }
    // Where the other side will act within this click (a stuck lime side in the old levels or
    // the Expert kicking): its chance of a goal, seen on a copy that stops before it acts.
    Game copy = g;
    GameTestAccess::Match(copy).Mode = GameMode::TwoPlayer;
    copy.OnMouseDown(MouseButton::Left, 320 + x, 224 + y);
    const MatchState& cm = copy.State();
    bool aquaKicks = !cm.RallyOver && cm.FreeKickActive && cm.Side == Side::Lime;
    TurnReach aquaReach;
    if (aquaKicks) aquaReach = Reach(View(copy));
    const int lb = m.LimeGoals, ab = m.AquaGoals;
    Click(320 + x, 224 + y);
    const bool limeMoved = !aquaKicks;
    if (m.LimeGoals > lb && limeMoved) limeChance_ = false;
    if (m.AquaGoals > ab && limeMoved && !forAqua && limeOwnGoalFree_) ++lime_.avoidableOwnGoals;
    CountGoals(lb, ab, limeMoved && !forAqua);
    if (aquaKicks) {
      limeChance_ = false;
      if (aquaReach.goal) {
        ++aqua_.oneTurnGoals;
        if (!(m.AquaGoals > ab)) ++aqua_.missedOneTurnGoals;
      }
      if (m.LimeGoals > lb && aquaReach.ownGoalFree) ++aqua_.avoidableOwnGoals;
    }
    const bool limeTurnOver = m.RallyOver || (m.FreeKickActive ? m.Side == Side::Lime : m.Side == Side::Aqua);
    if (limeTurnOver) {
      if (limeChance_ && !(m.LimeGoals > lb)) ++lime_.missedOneTurnGoals;
      limeChance_ = false;
    }
  }

  Options o_;
  Rng rng_;
  std::unique_ptr<Game> game_;
  ExpertSearch limeSearch_;
  ExpertChoice plan_;
  int planNext_ = 0;
  std::vector<std::uint64_t> kickedFrom_;
  SideFigures lime_, aqua_;
  bool limeChance_ = false, limeOwnGoalFree_ = true;
  int stalledRallies_ = 0;
  bool recording_ = false;
  std::string record_;
};

}  // namespace
}  // namespace corv

int main(int argc, char** argv) {
  corv::Options o;
  if (argc < 3) {
    std::cerr << "usage: corvanta-arena novice|advanced|expert expert|heuristic [--matches N] "
                 "[--goals G] [--seed S] [--nodes N] [--lime-nodes N] [--record FILE]\n";
    return 2;
  }
  o.mode = argv[1];
  o.lime = argv[2];
  if ((o.mode != "novice" && o.mode != "advanced" && o.mode != "expert") ||
      (o.lime != "expert" && o.lime != "heuristic")) {
    std::cerr << "corvanta-arena: unknown mode or chooser\n";
    return 2;
  }
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    const unsigned long long v = std::strtoull(argv[i + 1], nullptr, 10);
    if (a == "--matches") o.matches = static_cast<int>(v);
    else if (a == "--goals") o.goals = static_cast<int>(v);
    else if (a == "--seed") o.seed = v;
    else if (a == "--nodes") o.nodes = v;
    else if (a == "--lime-nodes") o.limeNodes = v;
    else if (a == "--record") o.record = argv[i + 1];
    else {
      std::cerr << "corvanta-arena: unknown option " << a << "\n";
      return 2;
    }
  }
  corv::Arena arena(o);
  for (int i = 0; i < o.matches; ++i)
    if (!arena.PlayMatch(i)) std::printf("match %d: could not be played to its end\n", i);
  arena.Report();
  return 0;
}
