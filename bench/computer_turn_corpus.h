#pragma once
// One computer turn (snapshot, search, choice and play, with the free kick when the line leaves
// the lime side stuck) timed on every position of the corpus games where Space or a click hands
// the move to the computer. The corpus is seeded random play kept in bench/corpus/. Shared by
// the native benchmark and the one that runs inside the browser.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "opponent/fixture.h"
#include "parts.h"
#include "replay/replay.h"
#include "replay/script.h"
#include "game/game.h"

namespace corv::bench {

// The scripts of a corpus folder, in the order of their names.
inline std::vector<std::vector<ScriptEvent>> LoadCorpus(const char* dir = CORVANTA_SOURCE_DIR "/bench/corpus") {
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".txt") files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<std::vector<ScriptEvent>> games;
  for (const auto& p : files) {
    std::ifstream in(p);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<ScriptEvent> events;
    std::string error;
    if (ParseScript(text.str(), events, error)) games.push_back(std::move(events));
  }
  return games;
}

// Whether this event hands the move to the computer in this state.
inline bool HandsOver(const Game& f, const ScriptEvent& ev) {
  if (Match(f).OnTitleScreen == 1 || Match(f).RallyOver == 1 || !Match(f).ComputerMode()) return false;
  if (Match(f).Side != Side::Aqua || Match(f).BallFree != 1 || Match(f).MoveTally < 1) return false;
  if (ev.kind == ScriptEvent::Kind::Key) return ev.key == 32;
  return ev.kind == ScriptEvent::Kind::Down && ev.button == 0 && ev.x <= 642 && ev.y <= 482;
}

struct Figures {
  std::vector<double> us;  // per position: the median of its repetitions
  double stepTests = 0;    // reply-search step tests per turn
};

// The turn that is timed; returns the reply-search step tests it made.
inline std::uint64_t ComputerTurnSteps(Game& f) {
  Computer(f).PlayTurn(PitchOf(f));
  return Computer(f).ReplyStepTests;
}
constexpr int kRepetitions = 7;  // per position, of which the median counts

// Keeps a value computed, as if something read it.
inline volatile std::uint64_t kept_value = 0;
template <class T>
inline void Keep(const T& value) {
  kept_value = static_cast<std::uint64_t>(value);
}

template <class Turn>
Figures Measure(int reps, Turn turn) {
  static const auto corpus = LoadCorpus();
  Figures out;
  std::uint64_t tests = 0;
  for (const auto& game : corpus) {
    auto f = test::NewTestGame();
    for (const ScriptEvent& ev : game) {
      if (HandsOver(*f, ev)) {
        std::vector<double> times;
        for (int r = 0; r < reps; ++r) {
          Game copy = *f;
          Computer(copy).ReplyStepTests = 0;
          // The copy just streamed 1.2 MB through the caches; in the game nothing like it
          // precedes a turn, so the picture is read once to bring it back before timing.
          Color sum = 0;
          for (Color c : Pic(copy).Pixels()) sum += c;
          Keep(sum);
          const auto t0 = std::chrono::steady_clock::now();
          const std::uint64_t steps = turn(copy);
          const auto t1 = std::chrono::steady_clock::now();
          Keep(Match(copy).MarkerX);
          times.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
          if (r == 0) tests += steps;
        }
        std::nth_element(times.begin(), times.begin() + reps / 2, times.end());
        out.us.push_back(times[reps / 2]);
      }
      ApplyEvent(*f, ev);
    }
  }
  if (!out.us.empty()) out.stepTests = static_cast<double>(tests) / out.us.size();
  return out;
}

}  // namespace corv::bench
