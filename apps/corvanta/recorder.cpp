#include "recorder.h"

#include <cerrno>
#include <cstring>

#include "options.h"

namespace corv {

namespace {

struct KeyName {
  int key;
  const char* name;
};

constexpr KeyName kKeyNames[] = {
    {13, "Enter"}, {27, "Esc"}, {32, "Space"}, {37, "Left"}, {38, "Up"}, {39, "Right"}, {40, "Down"},
};

constexpr const char* kButtonNames[] = {"left", "middle", "right"};

}  // namespace

std::string FormatEvent(const ScriptEvent& ev) {
  switch (ev.kind) {
    case ScriptEvent::Kind::Key:
      for (const KeyName& k : kKeyNames)
        if (k.key == ev.key) return std::string("key ") + k.name;
      if (ev.key >= 'A' && ev.key <= 'Z') return std::string("key ") + static_cast<char>(ev.key);
      if (ev.key >= 112 && ev.key <= 123) return "key F" + std::to_string(ev.key - 111);
      return "key " + std::to_string(ev.key);
    case ScriptEvent::Kind::Down:
    case ScriptEvent::Kind::Up:
      return std::string(ev.kind == ScriptEvent::Kind::Down ? "down " : "up ") +
             kButtonNames[ev.button >= 0 && ev.button <= 2 ? ev.button : 0] + " " +
             std::to_string(ev.x) + " " + std::to_string(ev.y);
    case ScriptEvent::Kind::Paint: return "paint";
    case ScriptEvent::Kind::Notify: return "notify";
  }
  return "";
}

Recorder::~Recorder() {
  if (file_ != nullptr) std::fclose(file_);
}

bool Recorder::Open(const std::string& path, std::string& error) {
  file_ = std::fopen(path.c_str(), "w");
  if (file_ == nullptr) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  if (std::fprintf(file_, "# %s: every input of one game; play it with corvanta-replay\n",
                   VersionText().c_str()) < 0 ||
      std::fflush(file_) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  return true;
}

bool Recorder::Write(const ScriptEvent& ev, std::string& error) {
  if (file_ == nullptr) return true;
  const std::string line = FormatEvent(ev) + "\n";
  if (std::fputs(line.c_str(), file_) < 0 || std::fflush(file_) != 0) {
    error = "cannot write " + path_ + ": " + std::strerror(errno) + "; recording stops here";
    std::fclose(file_);
    file_ = nullptr;
    return false;
  }
  return true;
}

}  // namespace corv
