#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/colors.h"

namespace corv {

// A small picture loaded from a file (the corner and menu pictures).
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<Color> pixels;  // row-major, top row first

  Color At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Decodes a BMP image held in memory. On failure returns false and says why in `error`.
bool DecodeBitmap(const unsigned char* data, std::size_t size, Bitmap& out, std::string& error);

// Reads and decodes a BMP file. On failure returns false; `error` names the file and the reason.
bool LoadBitmapFile(const std::string& path, Bitmap& out, std::string& error);

}  // namespace corv
