// The tune comes from the player's disk: whatever the file holds, the check that decides whether
// it can be opened answers yes (and hands back the file unchanged) or no with a reason, quickly,
// and never crashes or hangs. The check works on a path, so every input goes through a file,
// exactly as the game reads it.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/midi_file.h"

namespace {

// One file per fuzzing process, removed at exit; kept alive past the static destructors so the
// exit handler can still name it.
const std::string& TuneFile() {
  static const std::string* const path = [] {
    auto* p = new std::string((std::filesystem::temp_directory_path() /
                               ("corvanta-fuzz-midi-" + std::to_string(::getpid()) + ".mid"))
                                  .string());
    std::atexit([] { std::remove(TuneFile().c_str()); });
    return p;
  }();
  return *path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = TuneFile();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  if (std::fclose(f) != 0) std::abort();

  std::vector<unsigned char> loaded{1, 2, 3};  // must be replaced either way
  std::string error;
  if (corv::LoadMidiFile(path, loaded, error)) {
    if (loaded.size() != size || (size > 0 && !std::equal(loaded.begin(), loaded.end(), data)))
      std::abort();
  } else if (!loaded.empty() || error.find(path) == std::string::npos) {
    std::abort();
  }
  return 0;
}
