#pragma once
#include <array>
#include <cstdint>

#include "platform/canvas.h"

namespace corv {

// Canvas::Hash of one picture, asked for again and again as the picture changes: it keeps the
// hash's state before every row and redoes only the rows from the first one that changed since
// it last looked, which is far less than the whole picture when a line or the marker moves
// low down. Always the same value as Canvas::Hash.
class RunningHash {
 public:
  std::uint64_t Of(const Canvas& picture);

 private:
  bool started_ = false;
  std::uint64_t seen_ = 0;  // the picture's version when it last looked
  std::array<std::uint64_t, Canvas::kHeight + 1> before_{};  // the state before row r
};

}  // namespace corv
