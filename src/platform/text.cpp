/*
 * Renders one line of text into a canvas with stb_truetype, from font data linked into the
 * program. Draw measures the text, gathers the coverage of its glyphs in one buffer, then blends
 * the two colours by it and writes the box through SetPixel. If the font does not load, Draw
 * leaves the canvas untouched.
 */
#include "platform/text.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/canvas.h"

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

namespace corv {

const unsigned char* EmbeddedFontData();
std::size_t EmbeddedFontSize();

namespace {

class TrueTypeText final : public TextRenderer {
 public:
  TrueTypeText() {
    const unsigned char* data = EmbeddedFontData();
    ok_ = EmbeddedFontSize() > 0 && stbtt_InitFont(&font_, data, stbtt_GetFontOffsetForIndex(data, 0));
    if (ok_) stbtt_GetFontVMetrics(&font_, &ascent_, &descent_, &line_gap_);
  }

  void Draw(Canvas& canvas, int x, int y, std::string_view text, int point_size, Color fore,
            Color back) const override {
    if (!ok_ || text.empty() || point_size <= 0 || point_size > 1000) return;
    const float px = static_cast<float>(point_size) * 96.0f / 72.0f;
    const float scale = stbtt_ScaleForMappingEmToPixels(&font_, px);
    const int base = static_cast<int>(std::lround(ascent_ * scale));
    // The descent is negative below the baseline, so negating it adds to the height.
    const int height = base + static_cast<int>(std::lround(-descent_ * scale));

    float pen = 0.0f;
    // Each byte is one code point from 0 to 255. This pass only sums the advances to size the box;
    // the second must move the pen identically.
    for (unsigned char ch : text) {
      int adv = 0, lsb = 0;
      stbtt_GetCodepointHMetrics(&font_, ch, &adv, &lsb);
      pen += adv * scale;
    }
    const int width = static_cast<int>(std::lround(pen));
    if (width <= 0 || height <= 0) return;

    // Coverage of the whole text, composited once over the opaque box.
    std::vector<unsigned char> cover(static_cast<std::size_t>(width) * height, 0);
    pen = 0.0f;
    for (unsigned char ch : text) {
      int adv = 0, lsb = 0;
      stbtt_GetCodepointHMetrics(&font_, ch, &adv, &lsb);
      // The fraction of the pen position goes into the glyph's rendering, the whole part into its
      // column: pen 10.6 gives shift 0.6 and column 10 + x0.
      const float shift = pen - std::floor(pen);
      int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
      stbtt_GetCodepointBitmapBoxSubpixel(&font_, ch, scale, scale, shift, 0, &x0, &y0, &x1, &y1);
      const int gw = x1 - x0, gh = y1 - y0;
      if (gw > 0 && gh > 0) {
        std::vector<unsigned char> glyph(static_cast<std::size_t>(gw) * gh);
        stbtt_MakeCodepointBitmapSubpixel(&font_, glyph.data(), gw, gh, gw, scale, scale, shift, 0,
                                          ch);
        const int ox = static_cast<int>(std::floor(pen)) + x0, oy = base + y0;
        for (int j = 0; j < gh; ++j) {
          for (int i = 0; i < gw; ++i) {
            const int cx = ox + i, cy = oy + j;
            if (cx < 0 || cy < 0 || cx >= width || cy >= height) continue;
            unsigned char& c = cover[static_cast<std::size_t>(cy) * width + cx];
            // Overlapping glyphs add up, capped so that 200 + 100 gives 255 instead of wrapping to
            // 44.
            c = static_cast<unsigned char>(std::min(255, c + glyph[static_cast<std::size_t>(j) * gw + i]));
          }
        }
      }
      pen += adv * scale;
    }
    for (int j = 0; j < height; ++j) {
      for (int i = 0; i < width; ++i) {
        const unsigned a = cover[static_cast<std::size_t>(j) * width + i];
        // Adding 127 rounds to nearest; coverage 0 gives exactly the back colour and 255 exactly
        // the fore colour.
        auto mix = [a](unsigned f, unsigned b) { return (f * a + b * (255 - a) + 127) / 255; };
        canvas.SetPixel(x + i, y + j,
                        RGB(mix(RedOf(fore), RedOf(back)), mix(GreenOf(fore), GreenOf(back)),
                            mix(BlueOf(fore), BlueOf(back))));
      }
    }
  }

 private:
  stbtt_fontinfo font_{};
  bool ok_ = false;
  int ascent_ = 0, descent_ = 0, line_gap_ = 0;
};

}  // namespace

const TextRenderer& ShippedFont() {
  static const TrueTypeText font;
  return font;
}

}  // namespace corv
