// corvanta-ladder: the computer's levels against each other, for their Elo table.
//
//   corvanta-ladder pair A B [--matches N] [--goals G] [--seed S] [--opening K] [--record FILE]
//                   [--tune-a NODES,STRAY,MARGIN] [--tune-b NODES,STRAY,MARGIN]
//   corvanta-ladder table < PAIR-LINES
//
// pair plays N matches of G goals between levels A and B, half of them with A as aqua (the
// game's own level mode, through its handlers) and half with A as lime (the same level's
// choices clicked for the lime side), and prints one line "pair A B goals GA GB matches N
// turn-ms MEDIAN-A MEDIAN-B refused-steps R rallies N distinct D samples ..." (R: lime steps the
// game refused, each replaced by another step it took; D: how many of the N rallies differ).
// Every rally opens with K random steps of lime's (from the seed; 3 unless told): a level
// chooses alike wherever the position is the same, so with a single random step most rallies
// of a pair were the same few rallies played again, and the goals measured little. --record writes the first match's inputs as a replay script;
// --tune-a and --tune-b play a side with other settings than its level's (to tune the table).
// The line ends with "samples GA:GB,...", the goals of each colour-swapped pair of matches.
// table reads such lines and prints each pair's Elo difference with its 95 % interval, taken
// over the colour pairs (a match's goals are not independent of each other), and the levels'
// ratings, level 1 at 0.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/game_access.h"
#include "opponent/level.h"
#include "replay/new_game.h"
#include "replay/rng.h"
#include "replay/script.h"
#include "ladder_stats.h"

namespace corv {
namespace {

double ThreadMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return 1e3 * static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_nsec);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct MatchResult {
  int lime = 0, aqua = 0;
  bool complete = true;
  const char* why = "";
};

class Match {
 public:
  Match(int aquaLevel, int limeLevel, std::uint64_t seed, int openingSteps, bool record,
        const LevelSettings* aquaTuning, const LevelSettings* limeTuning)
      : aquaLevel_(aquaLevel), aquaTuning_(aquaTuning), rng_(seed), openingSteps_(openingSteps), recording_(record) {
    lime_.SetLevel(limeLevel);
    lime_.Tuning = limeTuning;
  }

  MatchResult Play(int goals) {
    NewGameOptions no;
    no.assetsDir = CORVANTA_SOURCE_DIR "/assets";
    game_ = NewGame(no);
    MatchResult out;
    if (game_ == nullptr) return (out.complete = false), out;
    GameTestAccess::LevelOf(*game_).Tuning = aquaTuning_;
    Feed({ScriptEvent::Kind::Level, aquaLevel_, 0, 0, 0});
    const MatchState& m = game_->State();
    int opened = 0;
    int rallyInputs = 0;
    rallyKey_ = 0;
    for (int inputs = 0; m.LimeGoals + m.AquaGoals < goals; ++inputs) {
      if (inputs > 200000 || ++rallyInputs > 3000) {
        out.complete = false;
        out.why = "a rally went nowhere";
        break;
      }
      if (m.RallyOver) {
        rallies.push_back(rallyKey_);
        Feed({ScriptEvent::Kind::Key, 13, 0, 0, 0});
        opened = 0;
        rallyInputs = 0;
        rallyKey_ = 0;
        continue;
      }
      const Side actor = m.FreeKickActive ? OtherSide(m.Side) : m.Side;
      if (actor == Side::Aqua) {
        if (m.FreeKickActive) {
          // The level kicks for itself within the input that left lime stuck; never seen here.
          out.complete = false;
          out.why = "aqua did not kick";
          break;
        }
        const double t0 = ThreadMs();
        Feed({ScriptEvent::Kind::Key, 32, 0, 0, 0});
        aquaMs.push_back(ThreadMs() - t0);
        continue;
      }
      if (!LimeAction(opened)) {
        out.complete = false;
        out.why = "lime found no action the game took";
        break;
      }
      ++opened;
    }
    if (out.complete) rallies.push_back(rallyKey_);
    out.lime = m.LimeGoals;
    out.aqua = m.AquaGoals;
    return out;
  }

  std::string record;
  std::vector<double> aquaMs, limeMs;
  // A key of each finished rally's inputs: the levels choose alike in the same position, so
  // rallies whose openings agree are the same rally, and only distinct ones add to what a pair
  // measures.
  std::vector<std::uint64_t> rallies;

 private:
  void Feed(const ScriptEvent& ev) {
    if (recording_) record += FormatEvent(ev) + "\n";
    for (const char c : FormatEvent(ev)) rallyKey_ = (rallyKey_ ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    ApplyEvent(*game_, ev);
  }

  bool LimeAction(int opened) {
    Game& g = *game_;
    const MatchState& m = g.State();
    const LatticePosition root = GameTestAccess::ExpertView(g);
    int dir = 0;
    if (root.Phase == TurnPhase::Kick) {
      // As the game does for its own side: no kick that brings back a board of this run.
      kickedFrom_.push_back(root.Board.Fingerprint());
      std::uint16_t allowed = 0;
      for (int d = 1; d <= kDirections; ++d) {
        LatticeBoard after = root.Board;
        after.Kick(d, after.RayLength(d));
        if (std::find(kickedFrom_.begin(), kickedFrom_.end(), after.Fingerprint()) == kickedFrom_.end())
          allowed = static_cast<std::uint16_t>(allowed | (1u << d));
      }
      const double t0 = ThreadMs();
      dir = lime_.ChooseKick(root, allowed);
      limeMs.push_back(ThreadMs() - t0);
    } else {
      kickedFrom_.clear();
      if (opened < openingSteps_) {
        std::vector<int> dirs;
        for (int d = 1; d <= kDirections; ++d)
          if (root.Board.CanStep(d)) dirs.push_back(d);
        if (!dirs.empty()) dir = dirs[static_cast<std::size_t>(rng_.Below(static_cast<int>(dirs.size())))];
        lime_.DropPlan();
      } else {
        dir = root.StepsInTurn != 0 ? lime_.NextStep() : 0;
        // A plan left from before a kick of the other side's belongs to another board.
        if (dir == 0 || !root.Board.CanStep(dir)) {
          const double t0 = ThreadMs();
          lime_.PlanLine(root);
          if (root.StepsInTurn == 0) limeMs.push_back(ThreadMs() - t0);
          dir = lime_.NextStep();
        }
      }
    }
    if (dir == 0) return false;
    const auto [x, y] = g.ClickPoint(dir, root.Phase == TurnPhase::Kick);
    const std::uint64_t before = root.Board.Fingerprint();
    Feed({ScriptEvent::Kind::Down, 0, 0, 320 + x, 224 + y});
    if (Moved(before)) return true;
    // The model saw a step the game does not take: any other step the game takes, rather than a
    // rally that stops.
    ++refusedSteps;
    if (root.Phase != TurnPhase::Steps) return false;
    for (int d = 1; d <= kDirections; ++d) {
      if (d == dir || !root.Board.CanStep(d)) continue;
      Feed({ScriptEvent::Kind::Down, 0, 0, 320 + m.FromX + 16 * kRayCol[d], 224 + m.FromY + 16 * kRayRow[d]});
      if (Moved(before)) {
        lime_.DropPlan();
        return true;
      }
    }
    return false;
  }

 public:
  int refusedSteps = 0;

 private:
  // Whether the click was taken: a step uses the point it goes to, a kick moves the ball. The
  // ball's point alone does not tell: a step into a pocket at the edge can be kicked straight
  // back to where it started within the same click.
  bool Moved(std::uint64_t before) const {
    return game_->State().RallyOver || GameTestAccess::ExpertView(*game_).Board.Fingerprint() != before;
  }

  int aquaLevel_;
  const LevelSettings* aquaTuning_;
  LevelPlayer lime_;
  Rng rng_;
  int openingSteps_;
  bool recording_;
  std::uint64_t rallyKey_ = 0;
  std::unique_ptr<Game> game_;
  std::vector<std::uint64_t> kickedFrom_;
};

int Pair(int a, int b, int matches, int goals, std::uint64_t seed, int openingSteps, const std::string& recordPath,
         const LevelSettings* tuneA, const LevelSettings* tuneB) {
  int goalsA = 0, goalsB = 0, played = 0, incomplete = 0, refused = 0;
  std::vector<double> msA, msB;
  // Goals of A and B in each colour-swapped pair of matches (the last alone when N is odd): the
  // independent samples the table's interval is taken over.
  std::vector<std::pair<int, int>> samples;
  int rallies = 0;
  std::set<std::uint64_t> distinct;
  for (int i = 0; i < matches; ++i) {
    // Even matches: A is aqua; odd ones: A is lime. Each colour pair shares its seed, so the
    // openings are the same with the colours swapped.
    const bool aIsAqua = i % 2 == 0;
    Match match(aIsAqua ? a : b, aIsAqua ? b : a, seed * 1000 + static_cast<std::uint64_t>(i / 2),
                openingSteps, i == 0 && !recordPath.empty(), aIsAqua ? tuneA : tuneB, aIsAqua ? tuneB : tuneA);
    const MatchResult r = match.Play(goals);
    goalsA += aIsAqua ? r.aqua : r.lime;
    goalsB += aIsAqua ? r.lime : r.aqua;
    if (aIsAqua) samples.emplace_back(0, 0);
    samples.back().first += aIsAqua ? r.aqua : r.lime;
    samples.back().second += aIsAqua ? r.lime : r.aqua;
    ++played;
    if (!r.complete) ++incomplete;
    refused += match.refusedSteps;
    rallies += static_cast<int>(match.rallies.size());
    for (const std::uint64_t k : match.rallies) distinct.insert(k * 2 + (aIsAqua ? 1 : 0));
    auto& ta = aIsAqua ? match.aquaMs : match.limeMs;
    auto& tb = aIsAqua ? match.limeMs : match.aquaMs;
    msA.insert(msA.end(), ta.begin(), ta.end());
    msB.insert(msB.end(), tb.begin(), tb.end());
    if (i == 0 && !recordPath.empty()) {
      FILE* f = std::fopen(recordPath.c_str(), "w");
      const std::string text = "# corvanta-ladder pair " + std::to_string(a) + " " + std::to_string(b) +
                               ", seed " + std::to_string(seed) + "\n" + match.record;
      if (f == nullptr || std::fputs(text.c_str(), f) < 0 || std::fclose(f) != 0) {
        std::fprintf(stderr, "corvanta-ladder: cannot write %s\n", recordPath.c_str());
        return 2;
      }
    }
    std::fprintf(stderr, "match %d: level %d %d, level %d %d%s%s%s\n", i, a, aIsAqua ? r.aqua : r.lime, b,
                 aIsAqua ? r.lime : r.aqua, r.complete ? "" : " (stopped: ", r.why, r.complete ? "" : ")");
  }
  std::string perPair;
  for (const auto& [ga, gb] : samples) perPair += (perPair.empty() ? "" : ",") + std::to_string(ga) + ":" + std::to_string(gb);
  std::printf("pair %d %d goals %d %d matches %d incomplete %d turn-ms %.2f %.2f refused-steps %d rallies %d distinct %zu "
              "samples %s\n",
              a, b, goalsA, goalsB, played, incomplete, Median(msA), Median(msB), refused, rallies, distinct.size(),
              perPair.c_str());
  return 0;
}

int Table() {
  struct Tally {
    long a = 0, b = 0;
    std::vector<std::pair<int, int>> samples;
  int rallies = 0;
  std::set<std::uint64_t> distinct;
  };
  std::map<std::pair<int, int>, Tally> pairs;
  std::map<int, double> ms;
  std::string line;
  while (std::getline(std::cin, line)) {
    int a, b, played, incomplete;
    long ga, gb;
    double ma, mb;
    if (std::sscanf(line.c_str(), "pair %d %d goals %ld %ld matches %d incomplete %d turn-ms %lf %lf", &a, &b,
                    &ga, &gb, &played, &incomplete, &ma, &mb) != 8)
      continue;
    Tally& t = pairs[{a, b}];
    t.a += ga;
    t.b += gb;
    // The slowest of a level's pair lines, so that a level shown under 50 ms is under it in all.
    ms[a] = std::max(ms[a], ma);
    ms[b] = std::max(ms[b], mb);
    const std::size_t at = line.find(" samples ");
    if (at == std::string::npos) {
      std::fprintf(stderr, "corvanta-ladder: a pair line without its samples: %s\n", line.c_str());
      return 2;
    }
    const char* p = line.c_str() + at + 9;
    int sa, sb, used;
    while (std::sscanf(p, "%d:%d%n", &sa, &sb, &used) == 2) {
      t.samples.emplace_back(sa, sb);
      p += used;
      if (*p == ',') ++p;
    }
  }
  std::map<int, double> rating;
  std::printf("| Pair | Goals | Colour pairs | Share | Elo difference (95 %% interval) |\n|---|---|---|---|---|\n");
  for (const auto& [k, t] : pairs) {
    const ShareEstimate e = EstimateShare(t.samples);
    if (e.Samples == 0) continue;
    const double d = EloOfShare(e.Share);  // the higher level's share when b > a
    std::printf("| %d vs %d | %ld : %ld | %d | %.1f %% | %+.0f (%+.0f to %+.0f) |\n", k.second, k.first, t.b, t.a,
                e.Samples, 100 * e.Share, d, EloOfShare(e.Low), EloOfShare(e.High));
    if (k.second == k.first + 1) {
      if (rating.count(k.first) == 0) rating[k.first] = 0;
      rating[k.second] = rating[k.first] + d;
    }
  }
  std::printf("\n| Level | Elo (level 1 at 0) | Think per turn, median |\n|---|---|---|\n");
  for (const auto& [level, r] : rating) std::printf("| %d | %.0f | %.2f ms |\n", level, r, ms[level]);
  return 0;
}

}  // namespace
}  // namespace corv

int main(int argc, char** argv) {
  const std::string usage =
      "usage: corvanta-ladder pair A B [--matches N] [--goals G] [--seed S] [--opening K] [--record FILE]\n"
      "                       [--tune-a NODES,STRAY,MARGIN] [--tune-b NODES,STRAY,MARGIN]\n"
      "       corvanta-ladder table < PAIR-LINES\n";
  if (argc >= 2 && std::string(argv[1]) == "table") return corv::Table();
  if (argc < 4 || std::string(argv[1]) != "pair") {
    std::cerr << usage;
    return 2;
  }
  const int a = std::atoi(argv[2]), b = std::atoi(argv[3]);
  if (a < 1 || a > corv::kLevelCount || b < 1 || b > corv::kLevelCount) {
    std::cerr << "corvanta-ladder: the levels are 1 to " << corv::kLevelCount << "\n";
    return 2;
  }
  int matches = 20, goals = 10, opening = 3;
  std::uint64_t seed = 1;
  std::string record;
  corv::LevelSettings tune[2]{};
  bool tuned[2] = {false, false};
  for (int i = 4; i < argc; i += 2) {
    const std::string opt = argv[i];
    if (i + 1 >= argc) {
      std::cerr << "corvanta-ladder: " << opt << " needs a value\n";
      return 2;
    }
    if (opt == "--matches") matches = std::atoi(argv[i + 1]);
    else if (opt == "--goals") goals = std::atoi(argv[i + 1]);
    else if (opt == "--opening") opening = std::atoi(argv[i + 1]);
    else if (opt == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
    else if (opt == "--record") record = argv[i + 1];
    else if (opt == "--tune-a" || opt == "--tune-b") {
      const int k = opt == "--tune-a" ? 0 : 1;
      unsigned long long n = 0;
      if (std::sscanf(argv[i + 1], "%llu,%d,%d", &n, &tune[k].StrayPerMille, &tune[k].Margin) != 3) {
        std::cerr << "corvanta-ladder: " << opt << " takes NODES,STRAY-PER-MILLE,MARGIN\n";
        return 2;
      }
      tune[k].Nodes = n;
      tuned[k] = true;
    }
    else {
      std::cerr << "corvanta-ladder: unknown option " << opt << "\n";
      return 2;
    }
  }
  if (opening < 0 || matches < 1 || goals < 1) {
    std::cerr << "corvanta-ladder: --matches and --goals take 1 or more, --opening 0 or more\n";
    return 2;
  }
  return corv::Pair(a, b, matches, goals, seed, opening, record, tuned[0] ? &tune[0] : nullptr,
                    tuned[1] ? &tune[1] : nullptr);
}
