/*
 * Resolves the program's own link under /proc, falling back to argv0 made absolute, and strips the
 * file name.
 */
#include "platform/executable_dir.h"

#include <filesystem>
#include <system_error>

namespace corv {

std::string ExecutableDir(const char* argv0) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) p = std::filesystem::absolute(argv0, ec);
  return p.parent_path().string();
}

}  // namespace corv
