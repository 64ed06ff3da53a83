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

#include "platform/fluid_player.h"
#include "replay.h"

namespace {

int Usage() {
  std::cerr << "usage: corvanta-replay SCRIPT [--assets DIR] [--no-text] [--trace FILE] "
               "[--state FILE] [--png FILE]\n";
  return 2;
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
  std::string script_path, assets, trace_path, state_path, png_path;
  bool no_text = false, have_assets = false;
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
    } else if (a == "--trace") {
      if (!value(trace_path)) return Usage();
    } else if (a == "--state") {
      if (!value(state_path)) return Usage();
    } else if (a == "--png") {
      if (!value(png_path)) return Usage();
    } else if (script_path.empty() && (a == "-" || a.rfind("--", 0) != 0)) {
      script_path = a;
    } else {
      return Usage();
    }
  }
  if (script_path.empty()) return Usage();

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
  return 0;
}
