// corvanta-replay: runs the game without a window from an input script.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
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

std::string ExecutableDir(const char* argv0) {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) p = std::filesystem::absolute(argv0, ec);
  return p.parent_path().string();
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

  corv::Host host;
  std::error_code ec;
  host.CurrentDir = have_assets ? assets : std::filesystem::current_path(ec).string();
  // An explicit assets directory is the only place looked at, so that a missing file shows.
  if (!have_assets) host.DataDirs = {ExecutableDir(argv[0]), CORVANTA_DATA_DIR};
  std::string create_error;
  bool created = false;
  // Errors during the run (the music) get one line each on standard error.
  host.ShowError = [&create_error, &created](const std::string& e) {
    if (created)
      std::cerr << "corvanta-replay: " << e << "\n";
    else if (create_error.empty())
      create_error = e;
  };
  // Music never sounds here, but opening it fails just as it would in the desktop program; the
  // script's notify events stand for the ends of playbacks.
  corv::SilentPlayer music;
  host.Music = &music;
  host.DrawText = !no_text;
  corv::Game form(host);
  if (!form.Start()) {
    std::cerr << "corvanta-replay: " << create_error << "\n";
    return 2;
  }
  created = true;
  form.Repaint();

  std::ostringstream trace;
  trace << corv::TraceLine(form, 0) << "\n";
  std::string last = corv::TraceLine(form, 0);
  for (std::size_t i = 0; i < events.size() && !form.Ended(); ++i) {
    corv::ApplyEvent(form, events[i]);
    last = corv::TraceLine(form, static_cast<int>(i + 1));
    trace << last << "\n";
  }

  auto write = [](const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
    return static_cast<bool>(out);
  };
  if (!trace_path.empty() && !write(trace_path, trace.str())) {
    std::cerr << "corvanta-replay: cannot write " << trace_path << "\n";
    return 2;
  }
  if (!state_path.empty() && !write(state_path, last + "\n")) {
    std::cerr << "corvanta-replay: cannot write " << state_path << "\n";
    return 2;
  }
  if (!png_path.empty() && !corv::WritePng(form.Picture(), png_path)) {
    std::cerr << "corvanta-replay: cannot write " << png_path << "\n";
    return 2;
  }
  return 0;
}
