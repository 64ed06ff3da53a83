/*
 * Chains the hash state from row to row, so a changed row invalidates every state below it but
 * none above.
 */
#include "platform/running_hash.h"

namespace corv {

std::uint64_t RunningHash::Of(const Canvas& picture) {
  int first = 0;
  if (!started_) {
    before_[0] = Canvas::kHashStart;
    started_ = true;
  } else {
    while (first < Canvas::kHeight && picture.RowVersion(first) <= seen_) ++first;
  }
  for (int y = first; y < Canvas::kHeight; ++y) before_[y + 1] = picture.HashRows(before_[y], y, y + 1);
  seen_ = picture.Version();
  return before_[Canvas::kHeight];
}

}  // namespace corv
