// The browser edition compiles in a cut of the shipped font (assets/RobotoCondensed-ASCII.ttf, made
// by tools/subset_font.py) to stay small. Its text must look exactly like the desktop's: for every
// character the game can draw, the cut must give the text renderer the same metrics and the same
// coverage at every size and sub-pixel shift the renderer asks for.
#include <stb_truetype.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace corv {
namespace {

std::vector<unsigned char> ReadAsset(const char* name) {
  const std::string path = std::string(CORVANTA_SOURCE_DIR) + "/assets/" + name;
  std::vector<unsigned char> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    unsigned char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
    std::fclose(f);
  }
  return bytes;
}

struct Font {
  explicit Font(const char* name) : bytes(ReadAsset(name)) {
    ok = !bytes.empty() && stbtt_InitFont(&info, bytes.data(), 0) != 0;
  }
  std::vector<unsigned char> bytes;
  stbtt_fontinfo info{};
  bool ok = false;
};

// The glyph as TextRenderer draws it: its box and its coverage.
std::vector<int> Rendered(const Font& f, int ch, float scale, float shift) {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0, advance = 0, bearing = 0;
  stbtt_GetCodepointHMetrics(&f.info, ch, &advance, &bearing);
  stbtt_GetCodepointBitmapBoxSubpixel(&f.info, ch, scale, scale, shift, 0, &x0, &y0, &x1, &y1);
  std::vector<int> out = {advance, bearing, x0, y0, x1, y1};
  if (x1 > x0 && y1 > y0) {
    std::vector<unsigned char> cover(static_cast<std::size_t>(x1 - x0) * (y1 - y0));
    stbtt_MakeCodepointBitmapSubpixel(&f.info, cover.data(), x1 - x0, y1 - y0, x1 - x0, scale,
                                      scale, shift, 0, ch);
    out.insert(out.end(), cover.begin(), cover.end());
  }
  return out;
}

TEST(WebFont, DrawsEveryAsciiCharacterAsTheShippedFont) {
  const Font shipped("RobotoCondensed-Regular.ttf"), cut("RobotoCondensed-ASCII.ttf");
  ASSERT_TRUE(shipped.ok);
  ASSERT_TRUE(cut.ok);
  ASSERT_LT(cut.bytes.size(), shipped.bytes.size() / 10);
  int a[3], b[3];
  stbtt_GetFontVMetrics(&shipped.info, &a[0], &a[1], &a[2]);
  stbtt_GetFontVMetrics(&cut.info, &b[0], &b[1], &b[2]);
  EXPECT_EQ(std::vector<int>(a, a + 3), std::vector<int>(b, b + 3));
  // The game's point sizes, and shifts that reach every rounding of a glyph's position.
  for (int points : {18, 26, 54, 90, 96}) {
    const float px = static_cast<float>(points) * 96.0f / 72.0f;
    const float scale = stbtt_ScaleForMappingEmToPixels(&shipped.info, px);
    ASSERT_EQ(scale, stbtt_ScaleForMappingEmToPixels(&cut.info, px));
    for (int ch = 0x20; ch <= 0x7E; ++ch) {
      for (float shift : {0.0f, 0.125f, 0.25f, 0.5f, 0.75f, 0.875f}) {
        EXPECT_EQ(Rendered(shipped, ch, scale, shift), Rendered(cut, ch, scale, shift))
            << "'" << static_cast<char>(ch) << "' at " << points << " points, shift " << shift;
      }
    }
  }
}

}  // namespace
}  // namespace corv
