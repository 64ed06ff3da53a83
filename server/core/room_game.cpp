// The game of an online match, for the server: the same core as the page's, built for Node.js.
// One module serves every room of a process; each room holds one RoomGame, made by
// corv_room_new and freed by corv_room_free when the room is disposed.
//
// The room is the authority on what a side may send: one script line, one game input, from the
// side to move. Everything that would take the match elsewhere (Esc, the right button, the
// music, the player's notifications) is the page's business, never a line of the log.
#include <emscripten.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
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
EMSCRIPTEN_KEEPALIVE int corv_room_to_move(RoomGame* r) { return SideToMove(r->game->State()); }
EMSCRIPTEN_KEEPALIVE int corv_room_goals(RoomGame* r, int side) {
  const corv::MatchState& m = r->game->State();
  return side == kLime ? m.LimeGoals : m.AquaGoals;
}

}  // extern "C"
