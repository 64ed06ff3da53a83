/*
 * Turns a BMP, from a file or from memory, into a row-major array of colours. The file loader
 * gathers the bytes and passes them to the memory decoder, which checks signature, length and
 * sides before stb_image expands the pixels. A decoder's reason for failing travels back up, and
 * the loader puts the path in front.
 */
#include "platform/bitmap.h"

#include <cstdio>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include <stb_image.h>

namespace corv {

namespace {
// Far larger than any picture the game draws; keeps a hostile header from asking for gigabytes.
constexpr int kMaxSide = 4096;
// 64 MiB, or 67108864 bytes, so an accepted length also fits the int that stb_image takes.
constexpr std::size_t kMaxFileBytes = 64u << 20;
}  // namespace

bool DecodeBitmap(const unsigned char* data, std::size_t size, Bitmap& out, std::string& error) {
  if (size < 2 || data[0] != 'B' || data[1] != 'M') {
    error = "not a BMP picture";
    return false;
  }
  if (size > kMaxFileBytes) {
    error = "file too large";
    return false;
  }
  int w = 0, h = 0, n = 0;
  const int len = static_cast<int>(size);
  // Parses the header alone, so the side limits apply before pixel memory is allocated.
  if (!stbi_info_from_memory(data, len, &w, &h, &n)) {
    error = stbi_failure_reason() ? stbi_failure_reason() : "corrupt BMP picture";
    return false;
  }
  if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) {
    error = "picture size out of range";
    return false;
  }
  unsigned char* rgb = stbi_load_from_memory(data, len, &w, &h, &n, 3);
  if (rgb == nullptr) {
    error = stbi_failure_reason() ? stbi_failure_reason() : "corrupt BMP picture";
    return false;
  }
  // First write to `out`: a failed decode leaves the caller's picture unchanged.
  out.width = w;
  out.height = h;
  out.pixels.assign(static_cast<std::size_t>(w) * h, clBlack);
  for (std::size_t i = 0; i < out.pixels.size(); ++i)
    out.pixels[i] = RGB(rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]);
  stbi_image_free(rgb);
  return true;
}

bool LoadBitmapFile(const std::string& path, Bitmap& out, std::string& error) {
  // C files rather than streams, which the browser build leaves out to stay small.
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    error = "Cannot load the picture " + path + ": the file cannot be opened";
    return false;
  }
  std::string bytes;
  char buf[65536];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) {
    bytes.append(buf, n);
    // One block past the limit is enough, since the decoder refuses the oversized buffer.
    if (bytes.size() > kMaxFileBytes) break;
  }
  // fread returns 0 at the end and on error alike; ferror tells them apart and needs the file
  // still open.
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  if (failed) {
    error = "Cannot load the picture " + path + ": read error";
    return false;
  }
  std::string why;
  if (!DecodeBitmap(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out, why)) {
    error = "Cannot load the picture " + path + ": " + why;
    return false;
  }
  return true;
}

}  // namespace corv
