#pragma once
#include <string>

namespace corv {

// The directory of the running program (argv0 is used where the system cannot tell), where the
// programs look for their data after the current directory.
std::string ExecutableDir(const char* argv0);

}  // namespace corv
