// corvanta-arena: whole matches between move choosers, played through the game's own handlers.
//
//   corvanta-arena MODE LIME [--aqua PLAYER] [--matches N] [--goals G] [--seed S] [--nodes N]
//                  [--lime-nodes N] [--depth D] [--lime-depth D] [--paired] [--record FILE]
//
// MODE is the level of the aqua side: novice, advanced or expert. LIME is the chooser of the
// lime side: a player (expert: the stronger search, the levels' engine, its kicks searched with
// the whole turn's budget, with the evaluation that measured strongest; expert-columns,
// expert-distance, expert-exits: the same with its leaves judged by columns alone, with the
// detours over free points to the goals, or with the ball's ways out; baseline: the game's
// Expert mode as it plays, its kicks with an eighth) or heuristic (a simple player: a goal when
// it sees one, never a line that leaves it stuck or lets aqua's next turn leave it stuck, a
// line that leaves aqua stuck, else the line that ends furthest left). In an expert match the
// aqua side is the game's own Expert, driven by Space as a person's game drives it, planning as
// PLAYER does (--aqua, expert by default); a player on the lime side is an Expert of its own
// driven the same way, so both seats go through one code path and differ only in their search
// and budget: --nodes is the aqua player's positions a turn, --lime-nodes the lime player's
// (--nodes when only that is given; each player's own default when neither is: ExpertSearch's,
// or the Expert mode's); --depth and --lime-depth cap the stronger search's depth in turns.
// In every rally the lime side's first turn is a random line, every step of it (from the seed
// and the match), so that rallies differ: a random first step alone left at most sixteen
// rallies, which every match replayed. A match lasts until G goals have been scored. --paired
// plays every match twice, the second with the two players (and their budgets) in each other's
// seats and the same openings, and reports the LIME player's share of the goals with a 95 %
// interval over the pairs.
//
// Prints each match, then goals, own goals (and how many could have been avoided), missed
// one-turn goals, think times per turn of every side a player plays (this thread's processor
// time) with the depths its searches finished, and the lime clicks whose outcome the model did
// not foresee (none, when the model is the game's rules). --record writes the inputs of the
// first match as a replay script; in an expert match only with --aqua baseline at the default
// --nodes, since the script replays against the game's own Expert mode.
#include <algorithm>
#include <cmath>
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
#include "opponent/expert.h"
#include "opponent/expert_search.h"
#include "opponent/lattice.h"
#include "replay/rng.h"
#include "replay/script.h"
#include "arena_lines.h"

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

using arena::ChooseLine;
using arena::Line;

// The simple player's next action: the first of the line it chooses now.
std::uint8_t Heuristic(const LatticePosition& p, Rng& rng, std::uint16_t allowed) {
  Line l{};
  return ChooseLine(p, rng, false, allowed, l) ? l.First() : 0;
}

// The stronger search's players: expert with its best evaluation, or with one named.
bool IsStrong(const std::string& name) {
  return name == "expert" || name == "expert-columns" || name == "expert-distance" || name == "expert-exits";
}
bool IsPlayer(const std::string& name) { return IsStrong(name) || name == "baseline"; }

// The expert player's evaluation: the one that measured strongest (docs/benchmarks.md).
constexpr ExpertSearch::Evaluation kBestEvaluation = ExpertSearch::Evaluation::Exits;

ExpertSearch::Evaluation EvaluationOf(const std::string& name) {
  if (name == "expert-columns") return ExpertSearch::Evaluation::Columns;
  if (name == "expert-distance") return ExpertSearch::Evaluation::GoalDistance;
  if (name == "expert-exits") return ExpertSearch::Evaluation::Exits;
  return kBestEvaluation;
}

std::string Describe(const std::string& name, std::uint64_t nodes, int depth) {
  std::string what = IsStrong(name)       ? "the stronger search, kicks with the whole budget"
                     : name == "baseline" ? "the game's Expert mode, kicks with an eighth"
                                          : "the simple player";
  if (IsStrong(name))
    what += EvaluationOf(name) == ExpertSearch::Evaluation::Columns        ? ", leaves by columns"
            : EvaluationOf(name) == ExpertSearch::Evaluation::GoalDistance ? ", leaves by steps to the goals"
                                                                           : ", leaves by columns and ways out";
  if (IsPlayer(name)) what += ", " + std::to_string(nodes) + " positions a turn";
  if (IsStrong(name) && depth < ExpertSearch::kMaxDepth) what += ", at most " + std::to_string(depth) + " turns deep";
  return name + " (" + what + ")";
}

struct SideFigures {
  int goals = 0, ownGoals = 0, avoidableOwnGoals = 0, oneTurnGoals = 0, missedOneTurnGoals = 0;
  std::vector<double> thinkMs;
  std::vector<int> depths;
  std::vector<double> nodes;
  int lostTurns = 0;  // turns the search saw a goal against it as certain
  int modelMisses = 0;
};

struct Options {
  std::string mode, lime, aqua = "expert", record;
  int matches = 20, goals = 10;
  // Budgets of 0 are each player's default: the stronger search's, or the Expert mode's.
  std::uint64_t seed = 1, nodes = 0, limeNodes = 0;
  int depth = ExpertSearch::kMaxDepth, limeDepth = 0;  // the stronger search's deepest, in turns
  bool paired = false;

  static std::uint64_t DefaultNodes(const std::string& player) {
    return IsStrong(player) ? ExpertSearch::kDefaultNodeBudget : ClassicExpertSearch::kDefaultNodeBudget;
  }
  std::uint64_t AquaNodes() const { return nodes ? nodes : DefaultNodes(aqua); }
  // --lime-nodes, else --nodes, else the lime player's default.
  std::uint64_t LimeNodes() const { return limeNodes ? limeNodes : nodes ? nodes : DefaultNodes(lime); }
};

// The goals of one match, by player: the LIME player's and the other's.
struct MatchGoals {
  int first = 0, other = 0;
};

class Arena {
 public:
  explicit Arena(const Options& o) : o_(o), rng_(o.seed) {}

  // Plays match `index`; `swapped` puts the two players in each other's seats.
  bool PlayMatch(int index, bool swapped, MatchGoals& result) {
    NewGameOptions no;
    no.assetsDir = CORVANTA_SOURCE_DIR "/assets";
    game_ = NewGame(no);
    if (game_ == nullptr) return false;
    // The openings come from the seed and the match alone: a pair's two matches open alike.
    rng_ = Rng(o_.seed * 1000003u + static_cast<std::uint64_t>(index));
    const std::uint64_t limeNodes = o_.LimeNodes(), aquaNodes = o_.AquaNodes();
    limeName_ = swapped ? o_.aqua : o_.lime;
    aquaName_ = swapped ? o_.lime : o_.aqua;
    recording_ = index == 0 && !swapped && !o_.record.empty();
    record_ = "# corvanta-arena " + o_.mode + " " + o_.lime + (o_.mode == "expert" ? " --aqua " + o_.aqua : "") +
              ", seed " + std::to_string(o_.seed) + "\n";
    Expert& aqua = GameTestAccess::ExpertOf(*game_);
    aqua.Search.NodeBudget = swapped ? limeNodes : aquaNodes;
    aqua.Planner = IsStrong(aquaName_) ? &aquaStrong_ : nullptr;
    aquaStrong_.Search.Eval = EvaluationOf(aquaName_);
    const int limeDepth = o_.limeDepth ? o_.limeDepth : o_.depth;
    aquaStrong_.Search.DepthLimit = swapped ? limeDepth : o_.depth;
    limeExpert_ = Expert();
    limeExpert_.Search.NodeBudget = swapped ? aquaNodes : limeNodes;
    limeExpert_.Planner = IsStrong(limeName_) ? &limeStrong_ : nullptr;
    limeStrong_.Search.Eval = EvaluationOf(limeName_);
    limeStrong_.Search.DepthLimit = swapped ? o_.depth : limeDepth;
    inKickRun_ = false;
    const int key = o_.mode == "novice" ? 112 : o_.mode == "advanced" ? 114 : 115;
    Game& g = *game_;
    Press(key);
    const MatchState& m = g.State();
    int inputs = 0, rallyInputs = 0;
    openingDue_ = true;
    opening_.count = openingNext_ = 0;
    while (m.LimeGoals + m.AquaGoals < o_.goals) {
      if (++inputs > 200000) return false;
      if (m.RallyOver) {
        Press(13);
        openingDue_ = true;
        opening_.count = openingNext_ = 0;
        rallyInputs = 0;
        continue;
      }
      if (++rallyInputs > 3000) {
        ++stalledRallies_;
        result.first = swapped ? m.AquaGoals : m.LimeGoals;
        result.other = swapped ? m.LimeGoals : m.AquaGoals;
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
      LimeDecision();
    }
    std::printf("match %d%s: lime %s %d, aqua %s %d\n", index, swapped ? " (swapped)" : "", limeName_.c_str(),
                m.LimeGoals, aquaName_.c_str(), m.AquaGoals);
    result.first = swapped ? m.AquaGoals : m.LimeGoals;
    result.other = swapped ? m.LimeGoals : m.AquaGoals;
    if (recording_) {
      FILE* f = std::fopen(o_.record.c_str(), "w");
      if (f == nullptr || std::fputs(record_.c_str(), f) < 0 || std::fclose(f) != 0)
        std::fprintf(stderr, "corvanta-arena: cannot write %s\n", o_.record.c_str());
    }
    std::fflush(stdout);
    return true;
  }

  void Report(const std::vector<MatchGoals>& results) const {
    const double total = lime_.goals + aqua_.goals;
    const std::string limeWho = Describe(o_.lime, o_.LimeNodes(), o_.limeDepth ? o_.limeDepth : o_.depth);
    const std::string aquaWho =
        o_.mode == "expert" ? Describe(o_.aqua, o_.AquaNodes(), o_.depth) : o_.mode + " (the old level)";
    std::printf("\nlime %s vs aqua %s, %d %s to %d goals, seed %llu\n", limeWho.c_str(), aquaWho.c_str(),
                o_.matches, o_.paired ? "colour-swapped pairs of matches" : "matches", o_.goals,
                static_cast<unsigned long long>(o_.seed));
    if (o_.paired) std::printf("seats: the lime and aqua figures below add both matches of every pair\n");
    Share(results);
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
        std::printf("; depth median %d (min %d, max %d); nodes median %.0f; turns seen lost %d", d[d.size() / 2],
                    d.front(), d.back(), n[n.size() / 2], f.lostTurns);
      std::printf("\n");
      if (d.empty()) return;
      // How often each depth was the deepest finished: a bigger budget moves turns up.
      std::printf("      depths:");
      for (int k = d.front(); k <= d.back(); ++k) {
        const double share = 100.0 * static_cast<double>(std::count(d.begin(), d.end(), k)) / d.size();
        if (share >= 0.5) std::printf(" %d:%.0f%%", k, share);
      }
      std::printf("\n");
    };
    side("lime", lime_);
    side("aqua", aqua_);
    std::printf("stalled rallies: %d; lime clicks the model did not foresee: %d\n", stalledRallies_, lime_.modelMisses);
  }

  // The LIME player's share of the goals: over all goals, and its mean over the matches (or the
  // pairs) with a 95 % interval from their spread.
  void Share(const std::vector<MatchGoals>& results) const {
    const std::size_t per = o_.paired ? 2 : 1;
    std::vector<double> shares;
    int first = 0, other = 0;
    for (std::size_t i = 0; i + per <= results.size(); i += per) {
      int f = 0, t = 0;
      for (std::size_t k = i; k < i + per; ++k) {
        f += results[k].first;
        t += results[k].first + results[k].other;
      }
      first += f;
      other += t - f;
      if (t > 0) shares.push_back(static_cast<double>(f) / t);
    }
    const double n = static_cast<double>(shares.size());
    double mean = 0, var = 0;
    for (double x : shares) mean += x / n;
    for (double x : shares) var += (x - mean) * (x - mean) / std::max(1.0, n - 1);
    const double half = n > 1 ? 1.96 * std::sqrt(var / n) : 1.0;
    std::printf("share of %s: %d of %d goals (%.1f %%); mean over %zu %s %.1f %% +- %.1f (95 %%: %.1f .. %.1f)\n",
                o_.lime.c_str(), first, first + other, first + other > 0 ? 100.0 * first / (first + other) : 0.0,
                shares.size(), o_.paired ? "pairs" : "matches", 100 * mean, 100 * half,
                100 * std::max(0.0, mean - half), 100 * std::min(1.0, mean + half));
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
    if (o_.mode == "expert" && IsPlayer(aquaName_)) {
      aqua_.thinkMs.push_back(Ms(t0, t1));
      const ExpertChoice& c = GameTestAccess::ExpertOf(g).LastLine();
      aqua_.depths.push_back(c.Depth);
      aqua_.nodes.push_back(static_cast<double>(c.Nodes));
      if (c.Score < -ExpertSearch::kWin + ExpertSearch::kMaxPly) ++aqua_.lostTurns;
    }
  }

  void LimeDecision() {
    Game& g = *game_;
    const MatchState& m = g.State();
    const LatticePosition root = View(g);
    const bool forAqua = root.Actor() == Side::Aqua;  // a person plays aqua's kick
    std::uint8_t dir = 0;
    const auto t0 = Clock::now();
    const bool player = IsPlayer(limeName_);
    const bool steps = !forAqua && root.Phase == TurnPhase::Steps;
    if (openingDue_ && steps && root.StepsInTurn == 0) {
      // The rally's opening: every step of a random line of lime's first turn, so that the
      // rallies of a match (and the matches) differ from their first turn on.
      openingDue_ = false;
      openingNext_ = 0;
      if (!ChooseLine(root, rng_, true, 0x1FE, opening_)) opening_.count = 0;
    }
    if (steps && openingNext_ < opening_.count) {
      inKickRun_ = false;
      limeExpert_.DropPlan();
      dir = opening_.steps[static_cast<std::size_t>(openingNext_++)];
    } else if (player && !forAqua) {
      // As the game drives its Expert: a plan at the start of every turn, kept step by step and
      // made again if it runs out, and every kick of a run among those that bring no board of
      // the run back.
      bool searched = true;
      if (root.Phase == TurnPhase::Kick) {
        if (!inKickRun_) limeExpert_.StartKickRun();
        inKickRun_ = true;
        dir = static_cast<std::uint8_t>(limeExpert_.KickInRun(root));
      } else {
        inKickRun_ = false;
        searched = root.StepsInTurn == 0;
        if (searched) limeExpert_.PlanLine(root);
        dir = static_cast<std::uint8_t>(limeExpert_.NextStep());
        if (dir == 0 && root.StepsInTurn != 0) {
          searched = true;
          limeExpert_.PlanLine(root);
          dir = static_cast<std::uint8_t>(limeExpert_.NextStep());
        }
      }
      const auto t1 = Clock::now();
      if (searched) {
        lime_.thinkMs.push_back(Ms(t0, t1));
        lime_.depths.push_back(limeExpert_.LastChoice().Depth);
        lime_.nodes.push_back(static_cast<double>(limeExpert_.LastChoice().Nodes));
        if (limeExpert_.LastChoice().Score < -ExpertSearch::kWin + ExpertSearch::kMaxPly) ++lime_.lostTurns;
      }
    } else if (player && forAqua) {
      // A person plays aqua's kick in the old levels: the worst for aqua, as the Expert sees it.
      std::uint16_t allowed = 0x1FE;
      kickedFrom_.push_back(root.Board.Fingerprint());
      allowed = 0;
      for (int d = 1; d <= kDirections; ++d) {
        LatticeBoard after = root.Board;
        after.Kick(d, after.RayLength(d));
        if (std::find(kickedFrom_.begin(), kickedFrom_.end(), after.Fingerprint()) == kickedFrom_.end())
          allowed |= 1u << d;
      }
      limeStrong_.Search.NodeBudget = limeExpert_.Search.NodeBudget;
      dir = limeExpert_.Planner != nullptr ? limeStrong_.Search.Choose(root, Side::Lime, allowed).KickDir
                                           : limeExpert_.Search.Choose(root, Side::Lime, allowed).KickDir;
    } else {
      if (root.Phase != TurnPhase::Kick) kickedFrom_.clear();
      inKickRun_ = false;
      limeExpert_.DropPlan();
      dir = Heuristic(root, rng_, 0x1FE);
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
    const auto [x, y] = g.ClickPoint(dir, root.Phase == TurnPhase::Kick);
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
    LatticePosition predicted = root;
    const ActionResult predictedResult = PlayAction(predicted, dir);
    Click(320 + x, 224 + y);
    if (!aquaKicks && predictedResult == ActionResult::Play && !m.RallyOver) {
      const LatticePosition seen = View(g);
      const bool same = seen.Board.Fingerprint() == predicted.Board.Fingerprint() &&
                        seen.ToMove == predicted.ToMove && seen.Phase == predicted.Phase &&
                        seen.StepsInTurn == predicted.StepsInTurn;
      if (!same) ++lime_.modelMisses;
    }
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
  Expert limeExpert_;
  // The stronger search's players; without one an Expert plays as the game's Expert mode does
  // (the baseline).
  StrongExpertPlanner limeStrong_, aquaStrong_;
  std::string limeName_, aquaName_;
  bool inKickRun_ = false;
  // The opening of the rally under way: due at lime's first turn of steps, then played out.
  bool openingDue_ = true;
  Line opening_{};
  int openingNext_ = 0;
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
  const char* usage =
      "usage: corvanta-arena novice|advanced|expert PLAYER|heuristic [--aqua PLAYER] "
      "[--matches N] [--goals G] [--seed S] [--nodes N] [--lime-nodes N] [--depth D] [--lime-depth D] [--paired] "
      "[--record FILE]\n"
      "PLAYER: expert, expert-columns, expert-distance, expert-exits or baseline\n";
  if (argc < 3) {
    std::cerr << usage;
    return 2;
  }
  o.mode = argv[1];
  o.lime = argv[2];
  if ((o.mode != "novice" && o.mode != "advanced" && o.mode != "expert") ||
      (!corv::IsPlayer(o.lime) && o.lime != "heuristic")) {
    std::cerr << "corvanta-arena: unknown mode or chooser\n" << usage;
    return 2;
  }
  for (int i = 3; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--paired") {
      o.paired = true;
      continue;
    }
    if (i + 1 >= argc) {
      std::cerr << "corvanta-arena: " << a << " needs a value\n" << usage;
      return 2;
    }
    const std::string value = argv[++i];
    char* end = nullptr;
    const unsigned long long v = std::strtoull(value.c_str(), &end, 10);
    const bool number = !value.empty() && *end == '\0';
    if (a == "--record") o.record = value;
    else if (a == "--aqua") o.aqua = value;
    else if (!number) {
      std::cerr << "corvanta-arena: " << a << " needs a number, not " << value << "\n";
      return 2;
    } else if (a == "--matches") o.matches = static_cast<int>(v);
    else if (a == "--goals") o.goals = static_cast<int>(v);
    else if (a == "--seed") o.seed = v;
    else if (a == "--nodes") o.nodes = v;
    else if (a == "--lime-nodes") o.limeNodes = v;
    else if (a == "--depth" && v > 0) o.depth = static_cast<int>(v);
    else if (a == "--lime-depth" && v > 0) o.limeDepth = static_cast<int>(v);
    else {
      std::cerr << "corvanta-arena: unknown option " << a << "\n" << usage;
      return 2;
    }
  }
  if (!corv::IsPlayer(o.aqua) || (o.aqua != "expert" && o.mode != "expert")) {
    std::cerr << "corvanta-arena: --aqua takes a player, in an expert match\n";
    return 2;
  }
  if (!o.record.empty() && o.mode == "expert" &&
      (o.aqua != "baseline" || o.AquaNodes() != corv::ClassicExpertSearch::kDefaultNodeBudget)) {
    std::cerr << "corvanta-arena: --record in an expert match needs --aqua baseline and the default --nodes: "
                 "the script replays against the game's own Expert mode\n";
    return 2;
  }
  if (o.paired && (o.mode != "expert" || !corv::IsPlayer(o.lime))) {
    std::cerr << "corvanta-arena: --paired needs an expert match between two players\n";
    return 2;
  }
  corv::Arena arena(o);
  std::vector<corv::MatchGoals> results;
  for (int i = 0; i < o.matches; ++i) {
    for (int swap = 0; swap < (o.paired ? 2 : 1); ++swap) {
      corv::MatchGoals r;
      if (!arena.PlayMatch(i, swap == 1, r)) std::printf("match %d: could not be played to its end\n", i);
      results.push_back(r);
    }
  }
  arena.Report(results);
  return 0;
}
