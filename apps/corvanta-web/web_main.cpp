// corvanta-web: the entry points the page's script (corvanta.js) calls. The game runs only when
// the page hands it an input; nothing here loops or waits.
//
// The page fetches the pictures and the tune into the module's file system, in a folder named
// after the page's own address: that folder is the current directory at start, so messages name
// the files as the player knows them (http://host/corv1.bmp).
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "replay/analysis.h"
#include "replay/new_game.h"
#include "replay/notation.h"
#include "replay/replay.h"
#include "replay/script.h"
#include "web_player.h"

namespace {

// clang-format off
EM_JS(void, corv_show_error, (const char* message), {
  Module.showError(UTF8ToString(message));
});
// clang-format on

struct Session {
  std::unique_ptr<corv::WebPlayer> music;
  std::unique_ptr<corv::Game> game;
  std::uint64_t shown = 0;
  bool any_shown = false;
  std::vector<std::uint32_t> rgba;
  // The turn list of the live game, and the number of inputs it has had.
  corv::TurnLog turns;
  int events = 0;
};

Session& Live() {
  static Session s;
  return s;
}

// Colours are 0x00BBGGRR: in memory R, G, B and a zero that becomes an opaque alpha.
const std::uint32_t* Rgba(const corv::Canvas& picture, std::vector<std::uint32_t>& out) {
  const std::vector<corv::Color>& px = picture.Pixels();
  out.resize(px.size());
  for (std::size_t i = 0; i < px.size(); ++i) out[i] = px[i] | 0xFF000000u;
  return out.data();
}

// The game of a replay link: the script's events and a silent game of its own that has had the
// first `at` of them. Going back starts it anew and feeds it the events again; the game is
// deterministic, so it reaches the same picture. The live game is left alone meanwhile.
struct Viewer {
  std::vector<corv::ScriptEvent> events;
  corv::NewGameOptions options;
  corv::WebPlayer music{false};
  std::unique_ptr<corv::Game> game;
  std::size_t at = 0;
  std::vector<std::uint32_t> rgba;
  std::string answer;
  std::vector<corv::Turn> turns;  // of the whole script, worked out when it is loaded
};

Viewer& View() {
  static Viewer v;
  return v;
}

// Feeds the live game one input, with the turn list watching.
template <typename F>
void Watched(F input) {
  Session& s = Live();
  if (!s.game) return;
  s.turns.Before(*s.game);
  input(*s.game);
  s.turns.After(*s.game, ++s.events);
}

std::string TurnLines(const std::vector<corv::Turn>& turns) {
  std::string text;
  for (const corv::Turn& t : turns)
    text += std::to_string(t.event) + " " + corv::SideName(t.side) + " " + corv::TurnText(t) + "\n";
  return text;
}

std::string PlayState(const corv::Game& game) {
  const corv::MatchState& m = game.State();
  const corv::LatticePosition p = game.Lattice();
  // A person steers the marker during a rally, except while the computer's side is to move (a
  // tap hands it the move) unless the person takes a free kick against it.
  const bool computerToMove = m.ComputerMode() && m.Side == corv::Side::Aqua && !m.FreeKickActive;
  const bool aiming = !m.OnTitleScreen && !m.RallyOver && !game.Ended() && !computerToMove;
  const auto flag = [](bool b) { return b ? std::string("true") : std::string("false"); };
  std::string text = "{\"aiming\":" + flag(aiming) + ",\"marker\":[" + std::to_string(m.MarkerX) + "," +
                     std::to_string(m.MarkerY) + "],\"ball\":[" + std::to_string(m.FromX) + "," +
                     std::to_string(m.FromY) + "],\"kick\":" + flag(m.FreeKickActive) + ",\"side\":\"" +
                     corv::SideName(m.Side) + "\",\"computer\":" + flag(m.ComputerMode()) +
                     ",\"onTitle\":" + flag(m.OnTitleScreen) + ",\"rallyOver\":" + flag(m.RallyOver) +
                     ",\"limeGoals\":" + std::to_string(m.LimeGoals) +
                     ",\"aquaGoals\":" + std::to_string(m.AquaGoals) + ",\"targets\":[";
  bool first = true;
  for (int dir = 1; dir <= corv::kDirections; ++dir) {
    int length = 1;
    if (m.FreeKickActive) {
      length = p.Board.RayLength(dir);
      if (length == 0) continue;
    } else if (!p.Board.CanStep(dir)) {
      continue;
    }
    text += (first ? "[" : ",[") + std::to_string(m.FromX + 16 * length * corv::kRayCol[dir]) + "," +
            std::to_string(m.FromY + 16 * length * corv::kRayRow[dir]) + "]";
    first = false;
  }
  return text + "]}";
}

// M, the game's music key: a script that presses it has the tune checked, which needs the
// synthesiser on the page.
constexpr int kMusicKey = 77;

}  // namespace

extern "C" {

// Creates the game in `dir`, runs its start-up and first paint. 0 when a picture could not be
// loaded (the message has been shown). The page stops any music before it starts a new game.
EMSCRIPTEN_KEEPALIVE int corv_start(const char* dir) {
  Session& s = Live();
  s.game.reset();
  s.music = std::make_unique<corv::WebPlayer>(true);
  corv::Host host;
  host.CurrentDir = dir;
  host.ShowError = [](const std::string& message) { corv_show_error(message.c_str()); };
  host.Music = s.music.get();
  // The game object is large (picture and grids): it lives on the heap.
  s.game = std::make_unique<corv::Game>(std::move(host));
  s.any_shown = false;
  s.turns.Clear();
  s.events = 0;
  if (!s.game->Start()) {
    s.game.reset();
    return 0;
  }
  s.game->Repaint();
  return 1;
}

EMSCRIPTEN_KEEPALIVE void corv_key(int vk) {
  Watched([vk](corv::Game& g) { g.OnKey(vk); });
}

// The script line `level N`: on the title screen, a match against the computer's level N.
EMSCRIPTEN_KEEPALIVE void corv_level(int level) {
  if (Live().game) Live().game->OnLevel(level);
}

EMSCRIPTEN_KEEPALIVE void corv_mouse_down(int button, int x, int y) {
  Watched([=](corv::Game& g) { g.OnMouseDown(corv::ButtonOf(button), x, y); });
}

EMSCRIPTEN_KEEPALIVE void corv_mouse_up(int button, int x, int y) {
  Watched([=](corv::Game& g) { g.OnMouseUp(corv::ButtonOf(button), x, y); });
}

EMSCRIPTEN_KEEPALIVE void corv_music_ended() {
  Watched([](corv::Game& g) { g.OnMusicEnded(); });
}

// The live game's turn list, one turn a line: "EVENT SIDE NOTATION", EVENT the input (1-based)
// after which the turn stands as listed.
EMSCRIPTEN_KEEPALIVE const char* corv_turns() {
  static std::string text;
  text = TurnLines(Live().turns.Turns());
  return text.c_str();
}

// What a tap needs to aim (touch.js) and the panel shows, of the live game (0) or the viewed one
// (1): where the marker and the ball are (offsets from the centre spot, in picture pixels),
// whether a person may aim now, the points the ball may go to (the free neighbours, or during a
// free kick the landing points), the side to move and the score.
EMSCRIPTEN_KEEPALIVE const char* corv_aim_state(int viewed) {
  static std::string text;
  const corv::Game* game = viewed != 0 ? View().game.get() : Live().game.get();
  text = game ? PlayState(*game) : std::string();
  return text.c_str();
}

// True once the player has left the game (Esc or a right release on the title screen).
EMSCRIPTEN_KEEPALIVE int corv_ended() {
  return !Live().game || Live().game->Ended() ? 1 : 0;
}

// True while the live game shows the title screen: the page's mode buttons go back to it first
// (Esc) from anywhere else, as a player would, so that the recorded script replays exactly.
EMSCRIPTEN_KEEPALIVE int corv_on_title() {
  return Live().game && Live().game->State().OnTitleScreen ? 1 : 0;
}

// The picture as 641 x 481 RGBA pixels when it changed since the last call (or, with `again`,
// in any case: the page showed something else meanwhile), else null.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* corv_frame(int again) {
  Session& s = Live();
  if (!s.game) return nullptr;
  const corv::Canvas& picture = s.game->Picture();
  if (s.any_shown && picture.Version() == s.shown && again == 0) return nullptr;
  s.any_shown = true;
  s.shown = picture.Version();
  return Rgba(picture, s.rgba);
}

// Runs a replay script as corvanta-replay does, on a game of its own in `dir` (the live game is
// left alone). The answer has one line per item: "T <trace object>" for each trace line, "E <text>"
// for a message shown during the run, or a single "F <text>" when the script or a picture fails.
EMSCRIPTEN_KEEPALIVE const char* corv_replay(const char* script, const char* dir, int no_text) {
  static std::string answer;
  answer.clear();
  std::vector<corv::ScriptEvent> events;
  std::string error;
  if (!corv::ParseScript(script, events, error)) {
    answer = "F " + error;
    return answer.c_str();
  }
  std::vector<std::string> messages;
  corv::WebPlayer music(false);
  corv::NewGameOptions options;
  options.assetsDir = dir;
  options.onError = [&messages](const std::string& e) { messages.push_back(e); };
  options.music = &music;
  options.text = no_text == 0;
  std::string trace;
  const auto game = corv::RunReplay(events, options, [&trace](const std::string& line) {
    trace += "T " + line + "\n";
  });
  if (game == nullptr) {
    answer = "F " + (messages.empty() ? std::string() : messages.front());
    return answer.c_str();
  }
  std::string shown;
  for (const std::string& m : messages) shown += "E " + m + "\n";
  answer = trace + shown;
  return answer.c_str();
}

// Reads a replay script for viewing, with its game in `dir` at the start. The answer is
// "OK <number of events> <1 if it presses the music key, else 0>", or "F <text>" when the script
// does not parse or a picture cannot be loaded.
EMSCRIPTEN_KEEPALIVE const char* corv_view_load(const char* script, const char* dir) {
  Viewer& v = View();
  v.game.reset();
  std::string error;
  if (!corv::ParseScript(script, v.events, error)) {
    v.answer = "F " + error;
    return v.answer.c_str();
  }
  v.options.assetsDir = dir;
  v.options.text = true;
  v.options.music = &v.music;
  // Messages of a played-back game (a tune that cannot be played) are part of its picture's
  // story only: the viewer does not stop for them. The first one at start-up is the answer.
  v.options.onError = [](const std::string& message) {
    if (View().game == nullptr && View().answer.empty()) View().answer = message;
  };
  v.answer.clear();
  v.game = corv::NewGame(v.options);
  v.at = 0;
  if (v.game == nullptr) {
    v.answer = "F " + v.answer;
    v.events.clear();
    return v.answer.c_str();
  }
  const bool music = std::any_of(v.events.begin(), v.events.end(), [](const corv::ScriptEvent& e) {
    return e.kind == corv::ScriptEvent::Kind::Key && e.key == kMusicKey;
  });
  v.answer = "OK " + std::to_string(v.events.size()) + (music ? " 1" : " 0");
  corv::NewGameOptions quiet = v.options;
  quiet.onError = [](const std::string&) {};
  v.turns = corv::ReplayTurns(v.events, quiet);
  return v.answer.c_str();
}

// The turn list of the script being viewed, as corv_turns has it.
EMSCRIPTEN_KEEPALIVE const char* corv_view_turns() {
  static std::string text;
  text = TurnLines(View().turns);
  return text.c_str();
}

// Shows the game after event `n` of the script (0: after start-up), as the replay driver's trace
// line n has it: a game that has ended takes no more events. Returns the RGBA picture.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* corv_view_seek(int n) {
  Viewer& v = View();
  if (v.game == nullptr) return nullptr;
  const std::size_t to = n < 0 ? 0 : std::min(static_cast<std::size_t>(n), v.events.size());
  if (to < v.at) {
    v.game = corv::NewGame(v.options);
    v.at = 0;
    if (v.game == nullptr) return nullptr;
  }
  for (; v.at < to; ++v.at)
    if (!v.game->Ended()) corv::ApplyEvent(*v.game, v.events[v.at]);
  return Rgba(v.game->Picture(), v.rgba);
}

EMSCRIPTEN_KEEPALIVE void corv_view_close() {
  Viewer& v = View();
  v.game.reset();
  v.events.clear();
  v.turns.clear();
  v.at = 0;
}

// The analysis of a finished match (docs/analysis.md) as JSON, with a game of its own in `dir`
// and `nodes` positions a turn (0: the usual budget); "F <text>" when the script does not parse
// or a picture cannot be loaded. The analysis worker calls it, off the page's thread.
EMSCRIPTEN_KEEPALIVE const char* corv_analyse(const char* script, const char* dir, int nodes) {
  static std::string answer;
  std::vector<corv::ScriptEvent> events;
  std::string error;
  if (!corv::ParseScript(script, events, error)) {
    answer = "F " + error;
    return answer.c_str();
  }
  corv::WebPlayer music(false);
  corv::NewGameOptions options;
  options.assetsDir = dir;
  options.music = &music;
  options.onError = [&error](const std::string& e) {
    if (error.empty()) error = e;
  };
  const std::uint64_t budget = nodes > 0 ? static_cast<std::uint64_t>(nodes) : corv::kAnalysisNodes;
  const corv::MatchAnalysis analysis = corv::AnalyseMatch(events, options, budget);
  answer = analysis.started ? corv::AnalysisJson(analysis) : "F " + error;
  return answer.c_str();
}

// The live game's picture hash as the replay trace prints it: online play checks it against the
// room's after every input.
EMSCRIPTEN_KEEPALIVE const char* corv_picture_hash() {
  static std::string hash;
  hash = Live().game ? corv::PictureHash(Live().game->Picture()) : std::string();
  return hash.c_str();
}

}  // extern "C"
