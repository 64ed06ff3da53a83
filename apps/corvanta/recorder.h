#pragma once
#include <cstdio>
#include <string>

#include "replay/script.h"

namespace corv {

// Writes the inputs the game receives to a script file, one flushed line each, so that a crash
// still leaves every input before it on disk.
class Recorder {
 public:
  Recorder() = default;
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;
  ~Recorder();

  // Creates (or empties) the file and writes a comment header. False with a reason.
  bool Open(const std::string& path, std::string& error);
  bool IsOpen() const { return file_ != nullptr; }
  // False (once, with a reason) when the line could not be written; later calls do nothing.
  bool Write(const ScriptEvent& ev, std::string& error);

 private:
  std::FILE* file_ = nullptr;
  std::string path_;
};

}  // namespace corv
