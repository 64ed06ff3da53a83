// The game of an online match, for the server: the same core as the page's, built for Node.js.
// One module serves every room of a process; each room holds one RoomGame, made by
// corv_room_new and freed by corv_room_free when the room is disposed.
//
// The room is the authority on what a side may send: one script line, one game input, from the
// side to move. Everything that would take the match elsewhere (Esc, the right button, the
// music, the player's notifications) is the page's business, never a line of the log.
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "opponent/level.h"
#include "platform/running_hash.h"
#include "replay/new_game.h"
#include "replay/script.h"
#include "replay/trace.h"

namespace {

// What corv_room_apply answers; the server turns these into refusal reasons.
enum Verdict : int {
  kAccepted = 0,
  kMalformed = 1,     // not exactly one well-formed script line
  kNotAnInput = 2,    // a line the game takes no input from in an online match
  kNotYourTurn = 3,   // the other side is to move
};

// Seats, numbered as the trace numbers the sides.
constexpr int kLime = static_cast<int>(corv::Side::Lime);
constexpr int kAqua = static_cast<int>(corv::Side::Aqua);

struct RoomGame {
  std::unique_ptr<corv::Game> game;
  std::string error;     // what the game said when it could not start
  std::string line;      // the last accepted line, as the log keeps it
  std::string hash;      // the hash that goes with it: empty when the line ended no turn
  std::string current;   // the picture's hash now, as corv_room_picture_hash last gave it
  corv::RunningHash running;
  // The computer's seat, when the room has one: its level, its planned line, the boards its
  // kicks of this run came from (no kick may bring one back), and what the last line it chose
  // was for (a click the game did not take is not chosen again).
  corv::LevelPlayer level;
  std::vector<std::uint64_t> kickedFrom;
  std::string computerLine;
  std::uint64_t lastAt = 0;
  int missed = 0;
};

int SideToMove(const corv::MatchState& m) {
  if (m.RallyOver) return m.NextKickoff == corv::NextKickoff::Aqua ? kAqua : kLime;
  // During a free kick the side other than the stuck one kicks.
  const corv::Side side = m.FreeKickActive ? corv::OtherSide(m.Side) : m.Side;
  return static_cast<int>(side);
}

bool IsGameInput(const corv::ScriptEvent& ev) {
  switch (ev.kind) {
    case corv::ScriptEvent::Kind::Key:
      if (ev.key == 27 || ev.key == 77) return false;  // leaving, and the music, stay local
      return corv::Game::KnowsKey(ev.key);
    case corv::ScriptEvent::Kind::Down:
      return ev.button != 2;  // the right button acts on its release, which leaves the match
    default:
      return false;  // releases, paint and notify
  }
}

// What a turn's end changes. Hashing the picture is most of an input's time, so the room hashes
// only the lines that change one of these (and whenever a client asks for the log): a client whose
// game went another way learns it at the latest when the turn ends.
struct TurnKey {
  int toMove, turns, rallyOver, freeKick, goals;
  bool operator==(const TurnKey&) const = default;
};

TurnKey TurnOf(const corv::MatchState& m) {
  return {SideToMove(m), m.TurnCount, m.RallyOver, m.FreeKickActive, m.LimeGoals + m.AquaGoals};
}

const std::string& PictureHash(RoomGame& r) {
  r.current = corv::PictureHash(r.running.Of(r.game->Picture()));
  return r.current;
}

// Where the game stands for the side to move, as far as a click of its can change it.
std::uint64_t PlaceOf(const corv::MatchState& m) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(m.FromX)) << 32) ^
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(m.FromY)) ^
         (static_cast<std::uint64_t>(m.FreeKickActive) << 63) ^ (static_cast<std::uint64_t>(m.TurnCount) << 40) ^
         (static_cast<std::uint64_t>(m.LimeGoals + m.AquaGoals) << 20);
}

// The level's next input for the side to move, as the line a person's page would send: Enter to
// kick off, else a click on the point its chosen step or kick goes to. Empty when it has none.
std::string ComputerLine(RoomGame& r, int levelNumber) {
  corv::Game& g = *r.game;
  const corv::MatchState& m = g.State();
  if (m.RallyOver) {
    r.kickedFrom.clear();
    return "key 13";
  }
  const std::uint64_t at = PlaceOf(m);
  // The same place as the last line's: the game did not take that click.
  r.missed = at == r.lastAt ? r.missed + 1 : 0;
  r.lastAt = at;
  if (r.missed > corv::kDirections) return {};
  r.level.SetLevel(levelNumber);
  const corv::LatticePosition root = g.Lattice();
  int dir = 0;
  if (root.Phase == corv::TurnPhase::Kick) {
    r.kickedFrom.push_back(root.Board.Fingerprint());
    std::uint16_t allowed = 0;
    for (int d = 1; d <= corv::kDirections; ++d) {
      corv::LatticeBoard after = root.Board;
      after.Kick(d, after.RayLength(d));
      if (std::find(r.kickedFrom.begin(), r.kickedFrom.end(), after.Fingerprint()) == r.kickedFrom.end())
        allowed = static_cast<std::uint16_t>(allowed | (1u << d));
    }
    dir = r.level.ChooseKick(root, allowed);
    if (r.missed > 0) dir = (dir + r.missed - 1) % corv::kDirections + 1;
  } else {
    r.kickedFrom.clear();
    dir = root.StepsInTurn != 0 && r.missed == 0 ? r.level.NextStep() : 0;
    // A plan made before the other side's kick belongs to another board.
    if (dir == 0 || !root.Board.CanStep(dir)) {
      r.level.PlanLine(root);
      dir = r.level.NextStep();
    }
    if (r.missed > 0) {
      // The model saw a step the game does not take: another one, in turn, of those it may.
      r.level.DropPlan();
      std::vector<int> dirs;
      for (int d = 1; d <= corv::kDirections; ++d)
        if (root.Board.CanStep(d)) dirs.push_back(d);
      if (dirs.empty()) return {};
      const auto it = std::find(dirs.begin(), dirs.end(), dir);
      const std::size_t from = it == dirs.end() ? 0 : static_cast<std::size_t>(it - dirs.begin());
      dir = dirs[(from + static_cast<std::size_t>(r.missed)) % dirs.size()];
    }
  }
  if (dir == 0) return {};
  const auto [x, y] = g.ClickPoint(dir, root.Phase == corv::TurnPhase::Kick);
  return corv::FormatEvent({corv::ScriptEvent::Kind::Down, 0, 0, 320 + x, 224 + y});
}

}  // namespace

extern "C" {

// A match's game with its pictures in `dir`, text drawn as on the page: started, first paint
// done, and in a 2 Player match (the log's first line, `key F2`). Check corv_room_error.
EMSCRIPTEN_KEEPALIVE RoomGame* corv_room_new(const char* dir) {
  auto* r = new RoomGame;
  corv::NewGameOptions options;
  options.assetsDir = dir;
  options.text = true;
  options.onError = [r](const std::string& e) {
    if (r->error.empty()) r->error = e;
  };
  r->game = corv::NewGame(options);
  if (r->game) {
    r->game->OnKey(113);
    r->hash = PictureHash(*r);
  }
  return r;
}

// Null when the game started, else what it said.
EMSCRIPTEN_KEEPALIVE const char* corv_room_error(RoomGame* r) {
  return r->game ? nullptr : r->error.c_str();
}

EMSCRIPTEN_KEEPALIVE void corv_room_free(RoomGame* r) { delete r; }

// Checks `line` for the seat `side` (2 lime, 3 aqua) and applies it when accepted; then
// corv_room_line is the line as the log keeps it and corv_room_hash the picture's hash when the
// line ended a turn (see TurnKey), else empty. Nothing changes when it is refused.
EMSCRIPTEN_KEEPALIVE int corv_room_apply(RoomGame* r, const char* text, int side) {
  std::vector<corv::ScriptEvent> events;
  std::string why;
  if (!corv::ParseScript(text, events, why) || events.size() != 1) return kMalformed;
  const std::string raw = text;
  if (raw.find_first_of("\r\n") != std::string::npos) return kMalformed;
  if (!IsGameInput(events[0])) return kNotAnInput;
  if (side != SideToMove(r->game->State())) return kNotYourTurn;
  const TurnKey before = TurnOf(r->game->State());
  corv::ApplyEvent(*r->game, events[0]);
  r->line = corv::FormatEvent(events[0]);
  if (TurnOf(r->game->State()) == before) {
    r->hash.clear();
  } else {
    r->hash = PictureHash(*r);
  }
  return kAccepted;
}

// Applies a line of a log the room has accepted before (a watcher's or a check's replay).
EMSCRIPTEN_KEEPALIVE int corv_room_replay(RoomGame* r, const char* text) {
  std::vector<corv::ScriptEvent> events;
  std::string why;
  if (!corv::ParseScript(text, events, why)) return kMalformed;
  for (const corv::ScriptEvent& ev : events) corv::ApplyEvent(*r->game, ev);
  r->hash = PictureHash(*r);
  return kAccepted;
}

EMSCRIPTEN_KEEPALIVE const char* corv_room_line(RoomGame* r) { return r->line.c_str(); }
EMSCRIPTEN_KEEPALIVE const char* corv_room_hash(RoomGame* r) { return r->hash.c_str(); }
// The picture's hash now, whatever the last line was (for the log a client asks for).
EMSCRIPTEN_KEEPALIVE const char* corv_room_picture_hash(RoomGame* r) { return PictureHash(*r).c_str(); }
// The computer's next line at level 1..8 for the side to move (the room applies it as any other
// input), or empty when it has none. Bounded by the level's position budget.
EMSCRIPTEN_KEEPALIVE const char* corv_room_computer(RoomGame* r, int level) {
  r->computerLine = level >= 1 && level <= corv::kLevelCount ? ComputerLine(*r, level) : std::string();
  return r->computerLine.c_str();
}
EMSCRIPTEN_KEEPALIVE int corv_room_to_move(RoomGame* r) { return SideToMove(r->game->State()); }
EMSCRIPTEN_KEEPALIVE int corv_room_goals(RoomGame* r, int side) {
  const corv::MatchState& m = r->game->State();
  return side == kLime ? m.LimeGoals : m.AquaGoals;
}

}  // extern "C"
