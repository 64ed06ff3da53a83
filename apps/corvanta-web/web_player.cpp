#include "web_player.h"

#include <emscripten.h>

#include <utility>

#include "platform/midi_file.h"

namespace corv {

namespace {

// What the music needs from the page, in the order the desktop meets it: the synthesiser, the
// soundfont, the audio output. The page's script (corvanta.js) has the same names and numbers in
// its Need.
enum class Need { Synthesiser = 0, SoundFont = 1, AudioOutput = 2 };

// clang-format off
EM_JS(int, corv_music_problem, (int what, char* out, int size), {
  var e = Module.musicProblem ? Module.musicProblem(what) : 'the page has no music player';
  if (!e) return 0;
  stringToUTF8(e, out, size);
  return 1;
});
EM_JS(void, corv_music_start, (const unsigned char* data, int size), {
  Module.musicStart(HEAPU8.slice(data, data + size));
});
EM_JS(void, corv_music_stop, (int report), {
  if (Module.musicStop) Module.musicStop(report != 0);
});
// clang-format on

// True, with the page's words for it in `error`, when the page could not get `what` ready.
bool Problem(Need what, std::string& error) {
  char text[512] = {};
  if (corv_music_problem(static_cast<int>(what), text, sizeof text) == 0) return false;
  error = text;
  return true;
}

}  // namespace

bool WebPlayer::Open(std::string& error) {
  // A playback superseded by the next Open is not reported: its end would restart the music
  // again, without end.
  if (audible_) corv_music_stop(0);
  open_ = false;
  midi_.clear();
  if (Problem(Need::Synthesiser, error)) return false;
  std::vector<unsigned char> data;
  if (!LoadMidiFile(FileName(), data, error)) return false;
  if (audible_ && Problem(Need::SoundFont, error)) return false;
  midi_ = std::move(data);
  open_ = true;
  return true;
}

bool WebPlayer::Play(std::string& error) {
  if (!open_) {
    error = "no music file is open";
    return false;
  }
  if (!audible_) return true;
  if (Problem(Need::AudioOutput, error)) return false;
  corv_music_start(midi_.data(), static_cast<int>(midi_.size()));
  return true;
}

void WebPlayer::Close() {
  open_ = false;
  midi_.clear();
  // The page reports a playback broken off here as ended, as the desktop's player does.
  if (audible_) corv_music_stop(1);
}

}  // namespace corv
