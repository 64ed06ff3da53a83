/*
 * Turns the command line into an Options record and builds the help and version texts.
 * ParseOptions walks the arguments once from left to right, splits each into a name and a value,
 * and passes numbers to two range-checking helpers. It stops at the first argument it cannot
 * accept, with the reason in error, while fields set by earlier arguments keep their new values.
 * Help and version only set flags; acting on them is left to the caller.
 */
#include "options.h"

#include <charconv>
#include <string_view>

namespace corv {

namespace {

bool ParseZoom(std::string_view text, int& zoom) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end check rejects trailing text: "2x" parses as 2 but stops before the x. Empty text and
  // overflow come back through ec, and zoom is written only on success.
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > kMaxZoom)
    return false;
  zoom = value;
  return true;
}

bool ParseLevel(std::string_view text, int& level) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > kLevels) return false;
  level = value;
  return true;
}

}  // namespace

bool ParseOptions(int argc, const char* const* argv, Options& out, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Both "--zoom 2" and "--zoom=2".
    std::string_view name = arg, value;
    bool inline_value = false;
    // The split is at the first '=', so "--record=a=b" gives the value "a=b". An argument without
    // the leading "--" stays whole.
    if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      inline_value = true;
    }
    const bool takes_value = name == "--zoom" || name == "--record" || name == "--level";
    if (takes_value && !inline_value) {
      if (i + 1 >= argc) {
        error = std::string(name) + " needs a value";
        return false;
      }
      // Steps i past the value so that the loop does not read it as an option; the value is taken
      // even if it starts with a dash.
      value = argv[++i];
    } else if (!takes_value && inline_value) {
      error = "unknown option " + std::string(arg);
      return false;
    }
    if (name == "--help" || name == "-h") {
      out.help = true;
    } else if (name == "--version") {
      out.version = true;
    } else if (name == "--zoom") {
      if (!ParseZoom(value, out.zoom)) {
        error = "--zoom takes a whole number from 1 to " + std::to_string(kMaxZoom) + ", not '" +
                std::string(value) + "'";
        return false;
      }
    } else if (name == "--level") {
      if (!ParseLevel(value, out.level)) {
        error = "--level takes a whole number from 1 to " + std::to_string(kLevels) + ", not '" +
                std::string(value) + "'";
        return false;
      }
    } else if (name == "--record") {
      // Reached by "--record=" or an empty argument. An empty record means no recording in
      // Options, so it cannot pass as a file name.
      if (value.empty()) {
        error = "--record needs a file name";
        return false;
      }
      out.record = std::string(value);
    } else if (arg.rfind("-", 0) == 0) {
      error = "unknown option " + std::string(arg);
      return false;
    } else {
      error = "unexpected argument " + std::string(arg);
      return false;
    }
  }
  return true;
}

// The zoom limit follows kMaxZoom, but the level range is literal text and has to change together
// with kLevels.
std::string UsageText() {
  return "usage: corvanta [--zoom N] [--level N] [--record FILE]\n"
         "       corvanta --help | --version\n"
         "\n"
         "Plays Corvanta, a soccer game on a lattice, in a window.\n"
         "\n"
         "  --zoom N        show each picture pixel as N x N screen pixels (1 to " +
         std::to_string(kMaxZoom) +
         ")\n"
         "  --level N       start a match against the computer's level N (1 to 8) at once\n"
         "  --record FILE   write every input to FILE as a replay script;\n"
         "                  corvanta-replay FILE plays the game again\n"
         "  --help          show this help and exit\n"
         "  --version       show the version and exit\n"
         "\n"
         "On the title screen F1, F2, F3 and F4 start a Novice, 2 Player, Advanced or Expert\n"
         "match (you are lime; in 2 Player two people share the keyboard and mouse); the\n"
         "digit keys 1 to 8 start a match against the computer's level 1 (a beginner) to 8.\n"
         "\n"
         "Window keys: Ctrl+Plus and Ctrl+Minus zoom in and out (kept for the next start),\n"
         "F11 switches fullscreen on and off.\n";
}

std::string VersionText() { return std::string("corvanta ") + CORVANTA_VERSION; }

}  // namespace corv
