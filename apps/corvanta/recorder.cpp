/*
 * Appends game inputs to a script file; file_ is non-null only while recording is on. Open writes
 * a header, Write adds one formatted event per line, and a failure in either closes the file and
 * clears file_, so the destructor cannot close it twice.
 */
#include "recorder.h"

#include <cerrno>
#include <cstring>

#include "options.h"

namespace corv {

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
    // The message is built before fclose, which may change errno.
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
