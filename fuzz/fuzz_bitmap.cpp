// Picture files come from the player's disk: whatever they hold, decoding either succeeds with a
// consistent picture or fails with a reason, and never crashes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/bitmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  corv::Bitmap bmp;
  std::string error;
  if (corv::DecodeBitmap(data, size, bmp, error)) {
    if (bmp.width <= 0 || bmp.height <= 0 ||
        bmp.pixels.size() != static_cast<std::size_t>(bmp.width) * bmp.height)
      std::abort();
    // The game draws the picture pixel by pixel; touch every one.
    corv::Color all = 0;
    for (int y = 0; y < bmp.height; ++y)
      for (int x = 0; x < bmp.width; ++x) all |= bmp.At(x, y);
    if (all > 0xFFFFFFu) std::abort();  // a decoded colour never has the top byte set
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
