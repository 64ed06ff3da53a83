// corvanta-replay: runs the game without a window from an input script.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/executable_dir.h"
#include "platform/fluid_player.h"
#include "png.h"
#include "replay/analysis.h"
#include "replay/notation.h"
#include "replay/replay.h"

namespace {

int Usage() {
  std::cerr << "usage: corvanta-replay SCRIPT [--assets DIR] [--no-text] [--trace FILE] "
               "[--state FILE] [--png FILE] [--turns FILE]\n"
               "       corvanta-replay --follow [--assets DIR] [--no-text] [--trace FILE] "
               "[--state FILE] [--png FILE]\n"
               "       corvanta-replay SCRIPT --analyse [--nodes N] [--assets DIR] [--no-text]\n";
  return 2;
}

// Writes the picture whole under another name first, so that a reader of `path` never sees
// half a picture.
bool ReplacePng(const corv::Canvas& picture, const std::string& path) {
  const std::string temporary = path + ".part";
  if (!corv::WritePng(picture, temporary)) return false;
  std::error_code ec;
  std::filesystem::rename(temporary, path, ec);
  return !ec;
}

// --follow: the events come one line at a time on standard input, each applied as it arrives,
// the picture (with --png) rewritten, then its trace line written and flushed: a reader that
// opens the picture when the line arrives gets that event's picture.
int Follow(const corv::NewGameOptions& options, std::ostream* trace, const std::string& state_path,
           const std::string& png_path) {
  const std::unique_ptr<corv::Game> game = corv::NewGame(options);
  if (game == nullptr) return 2;
  std::string last = corv::TraceLine(*game, 0);
  if (!png_path.empty() && !ReplacePng(game->Picture(), png_path)) {
    std::cerr << "corvanta-replay: cannot write " << png_path << "\n";
    return 2;
  }
  if (trace != nullptr) *trace << last << std::endl;
  std::string line, error;
  int number = 0, event = 0;
  while (!game->Ended() && std::getline(std::cin, line)) {
    ++number;
    std::vector<corv::ScriptEvent> events;
    if (!corv::ParseScript(line, events, error)) {
      // The parser counts this one line as line 1.
      std::cerr << "corvanta-replay: standard input: line " << number
                << error.substr(error.find(':')) << "\n";
      return 2;
    }
    if (events.empty()) continue;  // a blank line or a comment
    corv::ApplyEvent(*game, events[0]);
    ++event;
    if (trace != nullptr || !state_path.empty()) last = corv::TraceLine(*game, event);
    if (!png_path.empty() && !ReplacePng(game->Picture(), png_path)) {
      std::cerr << "corvanta-replay: cannot write " << png_path << "\n";
      return 2;
    }
    if (trace != nullptr) *trace << last << std::endl;
  }
  if (!state_path.empty()) {
    std::ofstream out(state_path, std::ios::binary);
    out << last << "\n";
    if (!out) {
      std::cerr << "corvanta-replay: cannot write " << state_path << "\n";
      return 2;
    }
  }
  return 0;
}

bool ReadAll(const std::string& path, std::string& out) {
  if (path == "-") {
    out.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return !std::cin.bad();
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}


}  // namespace

int main(int argc, char** argv) {
  std::string script_path, assets, trace_path, state_path, png_path, turns_path;
  bool no_text = false, have_assets = false, follow = false, analyse = false;
  std::uint64_t nodes = corv::kAnalysisNodes;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    if (a == "--assets") {
      if (!value(assets)) return Usage();
      have_assets = true;
    } else if (a == "--no-text") {
      no_text = true;
    } else if (a == "--analyse") {
      analyse = true;
    } else if (a == "--nodes") {
      std::string n;
      if (!value(n) || n.empty() || n.size() > 9 || n.find_first_not_of("0123456789") != std::string::npos ||
          std::stoull(n) == 0)
        return Usage();
      nodes = std::stoull(n);
    } else if (a == "--follow") {
      follow = true;
    } else if (a == "--trace") {
      if (!value(trace_path)) return Usage();
    } else if (a == "--state") {
      if (!value(state_path)) return Usage();
    } else if (a == "--png") {
      if (!value(png_path)) return Usage();
    } else if (a == "--turns") {
      if (!value(turns_path)) return Usage();
    } else if (script_path.empty() && (a == "-" || a.rfind("--", 0) != 0)) {
      script_path = a;
    } else {
      return Usage();
    }
  }
  if (script_path.empty() && !follow) return Usage();
  if (follow && !script_path.empty() && script_path != "-") return Usage();
  if (follow && !turns_path.empty()) return Usage();

  corv::NewGameOptions options;
  std::error_code ec;
  options.assetsDir = have_assets ? assets : std::filesystem::current_path(ec).string();
  // An explicit assets directory is the only place looked at, so that a missing file shows.
  if (!have_assets) options.dataDirs = {corv::ExecutableDir(argv[0]), CORVANTA_DATA_DIR};
  // A picture that cannot be loaded, and errors during the run (the music): one line each.
  options.onError = [](const std::string& e) { std::cerr << "corvanta-replay: " << e << "\n"; };
  // Music never sounds here, but opening it fails just as it would in the desktop program; the
  // script's notify events stand for the ends of playbacks.
  corv::SilentPlayer music;
  options.music = &music;
  options.text = !no_text;

  if (follow) {
    // "--trace -" is standard output, the natural place for a line protocol.
    std::ofstream file;
    std::ostream* trace = nullptr;
    if (trace_path == "-") {
      trace = &std::cout;
    } else if (!trace_path.empty()) {
      file.open(trace_path, std::ios::binary);
      if (!file) {
        std::cerr << "corvanta-replay: cannot write " << trace_path << "\n";
        return 2;
      }
      trace = &file;
    }
    return Follow(options, trace, state_path, png_path);
  }

  std::string text, error;
  if (!ReadAll(script_path, text)) {
    std::cerr << "corvanta-replay: cannot read the script " << script_path << "\n";
    return 2;
  }
  std::vector<corv::ScriptEvent> events;
  if (!corv::ParseScript(text, events, error)) {
    std::cerr << "corvanta-replay: " << script_path << ": " << error << "\n";
    return 2;
  }

  if (analyse) {
    const corv::MatchAnalysis analysis = corv::AnalyseMatch(events, options, nodes);
    if (!analysis.started) return 2;  // a picture could not be loaded: said on standard error
    std::cout << corv::AnalysisJson(analysis) << "\n";
    return 0;
  }

  // The trace is made only when it is asked for: the picture hash is most of a replay's time.
  std::string trace, last;
  std::function<void(const std::string&)> onTrace;
  if (!trace_path.empty() || !state_path.empty()) {
    onTrace = [&trace, &last](const std::string& line) {
      trace += line + "\n";
      last = line;
    };
  }
  const std::unique_ptr<corv::Game> game = corv::RunReplay(events, options, onTrace);
  if (game == nullptr) return 2;

  auto write = [](const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
    return static_cast<bool>(out);
  };
  if (!trace_path.empty() && !write(trace_path, trace)) {
    std::cerr << "corvanta-replay: cannot write " << trace_path << "\n";
    return 2;
  }
  if (!state_path.empty() && !write(state_path, last + "\n")) {
    std::cerr << "corvanta-replay: cannot write " << state_path << "\n";
    return 2;
  }
  if (!png_path.empty() && !corv::WritePng(game->Picture(), png_path)) {
    std::cerr << "corvanta-replay: cannot write " << png_path << "\n";
    return 2;
  }
  // The turn list reads the field around every input: a run of its own, so that a trace is
  // not slowed by it.
  corv::NewGameOptions again = options;
  again.onError = [](const std::string&) {};  // told once, by the run above
  if (!turns_path.empty() &&
      !write(turns_path, corv::TurnListText(corv::ReplayTurns(events, again)))) {
    std::cerr << "corvanta-replay: cannot write " << turns_path << "\n";
    return 2;
  }
  return 0;
}
