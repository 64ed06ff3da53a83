// corvanta-web: the entry points the page's script (corvanta.js) calls. The game runs only when
// the page hands it an input; nothing here loops or waits.
//
// The page fetches the pictures and the tune into the module's file system, in a folder named
// after the page's own address: that folder is the current directory at start, so messages name
// the files as the player knows them (http://host/corv1.bmp).
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/game.h"
#include "replay.h"
#include "script.h"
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
};

Session& Live() {
  static Session s;
  return s;
}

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
  if (!s.game->Start()) {
    s.game.reset();
    return 0;
  }
  s.game->Repaint();
  return 1;
}

EMSCRIPTEN_KEEPALIVE void corv_key(int vk) {
  if (Live().game) Live().game->OnKey(vk);
}

EMSCRIPTEN_KEEPALIVE void corv_mouse_down(int button, int x, int y) {
  if (Live().game) Live().game->OnMouseDown(corv::ButtonOf(button), x, y);
}

EMSCRIPTEN_KEEPALIVE void corv_mouse_up(int button, int x, int y) {
  if (Live().game) Live().game->OnMouseUp(corv::ButtonOf(button), x, y);
}

EMSCRIPTEN_KEEPALIVE void corv_music_ended() {
  if (Live().game) Live().game->OnMusicEnded();
}

// True once the player has left the game (Esc or a right release on the title screen).
EMSCRIPTEN_KEEPALIVE int corv_ended() {
  return !Live().game || Live().game->Ended() ? 1 : 0;
}

// The picture as 641 x 481 RGBA pixels when it changed since the last call, else null.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* corv_frame() {
  Session& s = Live();
  if (!s.game) return nullptr;
  const corv::Canvas& picture = s.game->Picture();
  if (s.any_shown && picture.Version() == s.shown) return nullptr;
  s.any_shown = true;
  s.shown = picture.Version();
  // Colours are 0x00BBGGRR: in memory R, G, B and a zero that becomes an opaque alpha.
  const std::vector<corv::Color>& px = picture.Pixels();
  s.rgba.resize(px.size());
  for (std::size_t i = 0; i < px.size(); ++i) s.rgba[i] = px[i] | 0xFF000000u;
  return s.rgba.data();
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

// The live game's picture hash as the replay trace prints it: online play checks it against the
// room's after every input.
EMSCRIPTEN_KEEPALIVE const char* corv_picture_hash() {
  static char hash[17];
  hash[0] = '\0';
  if (Live().game) {
    std::snprintf(hash, sizeof hash, "%016llx",
                  static_cast<unsigned long long>(Live().game->Picture().Hash()));
  }
  return hash;
}

}  // extern "C"
