/*
 * Finds, reads and writes the small text file that keeps the zoom between starts. LoadSettings
 * sorts out a missing or unreadable file, then leaves the text to ParseSettings. SaveSettings
 * creates the folder, writes a temporary file beside the real one and renames it into place.
 */
#include "settings.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "options.h"

namespace corv {

namespace {

std::string Trim(const std::string& s) {
  // Stripping '\r' lets files with Windows line ends parse, since LoadSettings reads in binary
  // mode and getline removes only '\n'.
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

}  // namespace

std::string SettingsPath(const char* xdg_config_home, const char* home) {
  std::filesystem::path base;
  if (xdg_config_home != nullptr && xdg_config_home[0] == '/')
    base = xdg_config_home;
  else if (home != nullptr && home[0] != '\0')
    base = std::filesystem::path(home) / ".config";
  else
    return {};
  return (base / "corvanta" / "settings").string();
}

bool ParseSettings(const std::string& text, Settings& out, std::string& error) {
  Settings parsed;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Without a '#', find gives npos and substr keeps the whole line. "zoom = 3 # big" becomes
    // "zoom = 3", and a line holding only a comment becomes empty and is skipped, though it still
    // counts in number.
    const std::string content = Trim(line.substr(0, line.find('#')));
    if (content.empty()) continue;
    const auto eq = content.find('=');
    const std::string key = eq == std::string::npos ? content : Trim(content.substr(0, eq));
    const std::string value = eq == std::string::npos ? std::string() : Trim(content.substr(eq + 1));
    // The second test catches a bare "zoom" with no '=', which would otherwise pass as a known
    // key.
    if (key != "zoom" || eq == std::string::npos) {
      error = "line " + std::to_string(number) + " is not understood";
      return false;
    }
    int zoom = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), zoom);
    if (ec != std::errc() || end != value.data() + value.size() || zoom < 1 || zoom > kMaxZoom) {
      error = "line " + std::to_string(number) + ": the zoom must be a whole number from 1 to " +
              std::to_string(kMaxZoom);
      return false;
    }
    // A repeated zoom line overrides the one before it.
    parsed.zoom = zoom;
  }
  // Copied only after the whole text was accepted, so a bad later line leaves out as it was. Text
  // with no zoom line succeeds and sets zoom to 0.
  out = parsed;
  return true;
}

SettingsLoad LoadSettings(const std::string& path, Settings& out, std::string& error) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) return SettingsLoad::Missing;
  if (std::filesystem::is_directory(status)) {
    error = "it is a folder";
    return SettingsLoad::Broken;
  }
  std::ifstream in(path, std::ios::binary);
  std::string text;
  if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in.is_open() || in.bad()) {
    error = "cannot read it";
    return SettingsLoad::Broken;
  }
  return ParseSettings(text, out, error) ? SettingsLoad::Loaded : SettingsLoad::Broken;
}

bool SaveSettings(const std::string& path, const Settings& settings, std::string& error) {
  const std::filesystem::path file(path);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  if (ec) {
    error = "cannot create " + file.parent_path().string() + ": " + ec.message();
    return false;
  }
  // Being in the same folder keeps the temporary file on the same file system, which the rename
  // needs to replace the old file in one step.
  const std::string temp = path + ".new";
  {
    // The inner block closes the stream before the rename below.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << "# Corvanta's settings, written by the game.\nzoom=" << settings.zoom << "\n";
    out.flush();
    if (!out) {
      error = "cannot write " + temp;
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::filesystem::rename(temp, file, ec);
  if (ec) {
    error = "cannot write " + path + ": " + ec.message();
    // This reuses ec, so the message above has to be built first.
    std::filesystem::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace corv
