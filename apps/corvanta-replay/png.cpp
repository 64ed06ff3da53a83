/*
 * Turns a canvas into a PNG file by unpacking each pixel into three bytes, red first, and handing
 * the whole buffer to stb_image_write.
 */
#include "png.h"

#include <vector>

#include "platform/colors.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace corv {

bool WritePng(const Canvas& canvas, const std::string& path) {
  std::vector<unsigned char> rgb;
  rgb.reserve(static_cast<std::size_t>(Canvas::kWidth) * Canvas::kHeight * 3);
  for (Color c : canvas.Pixels()) {
    rgb.push_back(static_cast<unsigned char>(RedOf(c)));
    rgb.push_back(static_cast<unsigned char>(GreenOf(c)));
    rgb.push_back(static_cast<unsigned char>(BlueOf(c)));
  }
  // Rows are packed without padding, so the stride is 641 * 3 = 1923 bytes.
  return stbi_write_png(path.c_str(), Canvas::kWidth, Canvas::kHeight, 3, rgb.data(),
                        Canvas::kWidth * 3) != 0;
}

}  // namespace corv
