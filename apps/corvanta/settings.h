#pragma once
#include <string>

namespace corv {

// What the desktop program keeps from one start to the next.
struct Settings {
  int zoom = 0;  // 0: none kept
};

// The settings file: $XDG_CONFIG_HOME/corvanta/settings, or ~/.config/corvanta/settings when
// XDG_CONFIG_HOME is unset, empty or relative. Empty when neither gives a place.
std::string SettingsPath(const char* xdg_config_home, const char* home);

// Reads "zoom=N" lines ('#' starts a comment). False with a reason for anything else.
bool ParseSettings(const std::string& text, Settings& out, std::string& error);

enum class SettingsLoad { Missing, Loaded, Broken };

// Loads the file. Broken: unreadable or not understood; `error` says why and `out` is untouched.
SettingsLoad LoadSettings(const std::string& path, Settings& out, std::string& error);

// Writes the file (and its folder) in one step, so a crash never leaves half a file.
bool SaveSettings(const std::string& path, const Settings& settings, std::string& error);

}  // namespace corv
