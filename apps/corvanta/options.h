#pragma once
#include <string>

namespace corv {

// The largest zoom the command line and the settings file accept; the display may allow less.
constexpr int kMaxZoom = 16;
// The computer's levels the command line and the digit keys choose.
constexpr int kLevels = 8;

struct Options {
  int zoom = 0;         // 0: not given on the command line
  std::string record;   // where to record the inputs; empty: no recording
  int level = 0;        // 1..8: a match against the computer's level starts at once; 0: none
  bool help = false;
  bool version = false;
};

// Reads the command line. False with a one-line reason for anything it does not understand.
bool ParseOptions(int argc, const char* const* argv, Options& out, std::string& error);

// The help text (ends with a newline).
std::string UsageText();

// "corvanta 1.0.0" (the version of the build).
std::string VersionText();

}  // namespace corv
