#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/colors.h"

namespace corv {

struct Bitmap;
class TextRenderer;

// The 641 x 481 picture that is both the display and the board. It keeps every colour value
// exactly as written, because the rules read the board back from it.
class Canvas {
 public:
  static constexpr int kWidth = 641;
  static constexpr int kHeight = 481;

  Canvas();

  Color PenColor = clBlack;
  Color BrushColor = clWhite;
  Color FontColor = clBlack;
  int FontSize = 8;

  // Reads outside give clInvalid; writes outside do nothing.
  Color Pixel(int x, int y) const {
    return Inside(x, y) ? pixels_[Index(x, y)] : clInvalid;
  }
  void SetPixel(int x, int y, Color c) {
    if (!Inside(x, y)) return;
    Color& p = pixels_[Index(x, y)];
    if (p != c) {
      p = c;
      row_version_[static_cast<std::size_t>(y)] = ++version_;
    }
  }

  void MoveTo(int x, int y) {
    pen_x_ = x;
    pen_y_ = y;
  }
  // Paints from the current position up to, not including, (x, y).
  void LineTo(int x, int y);
  // Outline in the pen colour, inside in the brush colour; covers x in [l, r), y in [t, b).
  void Rectangle(int l, int t, int r, int b);
  void Ellipse(int l, int t, int r, int b);
  // Text with its upper-left corner at (x, y), in the font colour on a box of the brush colour.
  void TextOut(int x, int y, std::string_view text);
  void Draw(int x, int y, const Bitmap& bmp);

  // The renderer used by TextOut; null draws no text at all.
  void SetTextRenderer(const TextRenderer* r) { text_ = r; }

  const std::vector<Color>& Pixels() const { return pixels_; }
  // Counts the pixel writes that changed the picture: a front end presents it again only when
  // this moved, and the game can tell whether a drawing left the picture as it was.
  std::uint64_t Version() const { return version_; }
  // The version the picture had right after row y last changed (0: never).
  std::uint64_t RowVersion(int y) const { return row_version_[static_cast<std::size_t>(y)]; }
  // FNV-1a (64 bit) over the pixels in row-major order, each as 4 little-endian bytes.
  std::uint64_t Hash() const;
  // The same hash in parts: FNV-1a continued from `state` over rows [from, to). Hash() is
  // HashRows(kHashStart, 0, kHeight), so a hasher that keeps the state before each row can
  // redo only the rows from the first one that changed.
  static constexpr std::uint64_t kHashStart = 0xcbf29ce484222325ULL;
  std::uint64_t HashRows(std::uint64_t state, int from, int to) const;

 private:
  static bool Inside(int x, int y) {
    return static_cast<unsigned>(x) < static_cast<unsigned>(kWidth) &&
           static_cast<unsigned>(y) < static_cast<unsigned>(kHeight);
  }
  static std::size_t Index(int x, int y) {
    return static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x);
  }

  std::vector<Color> pixels_;
  int pen_x_ = 0;
  int pen_y_ = 0;
  const TextRenderer* text_ = nullptr;
  std::uint64_t version_ = 0;
  std::array<std::uint64_t, kHeight> row_version_{};
};

}  // namespace corv
