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
//
// A server holds thousands of pictures, and a row of a picture has few colours: each pixel is a
// byte, an index into its row's own palette, which counts the pixels showing each colour so that
// a colour no pixel shows any more gives its place to the next new one. A row that really shows
// more than 256 colours keeps a colour per pixel instead. Every read gives the colour written.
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
    if (!Inside(x, y)) return clInvalid;
    const std::size_t r = static_cast<std::size_t>(y);
    const Shade* palette = palettes_[r].data();  // null once the row is wide
    return palette != nullptr ? palette[index_[Index(x, y)]].colour : wide_[r][static_cast<std::size_t>(x)];
  }
  void SetPixel(int x, int y, Color c) {
    if (!Inside(x, y)) return;
    const std::size_t r = static_cast<std::size_t>(y);
    if (palettes_[r].data() != nullptr) {
      std::vector<Shade>& palette = palettes_[r];
      std::uint8_t& k = index_[Index(x, y)];
      if (palette[k].colour == c) return;
      if (--palette[k].pixels == 0) ++unshown_[r];  // its place may go to c
      const int n = IndexOf(y, c);
      if (n >= 0) {
        k = static_cast<std::uint8_t>(n);
        ++palette[k].pixels;
        row_version_[r] = ++version_;
        if (unshown_[r] > 8 && unshown_[r] * 2 > palette.size()) DropUnshown(y);
        return;
      }
    }
    Color& p = wide_[r][static_cast<std::size_t>(x)];
    if (p != c) {
      p = c;
      row_version_[r] = ++version_;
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

  // Every pixel's colour, row-major, top row first.
  std::vector<Color> Pixels() const;
  // The colours row y's palette holds now (at most 256; 0 once the row went over to a colour
  // per pixel): what a picture costs is told by this.
  int PaletteSize(int y) const {
    const std::size_t r = static_cast<std::size_t>(y);
    return static_cast<int>(palettes_[r].size());
  }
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

  static constexpr std::size_t kPaletteSize = 256;

  // A colour of a row's palette, and how many of the row's pixels show it.
  struct Shade {
    Color colour;
    std::uint16_t pixels;
  };

  // The index of colour c in row y's palette, where a colour no pixel shows gives its place; -1
  // when the row went over to a colour per pixel instead.
  int IndexOf(int y, Color c);
  // Keeps only the colours some pixel of row y shows: a row painted over keeps no more than it
  // shows.
  void DropUnshown(int y);
  void GoWide(int y);

  // Arrays of rows whose copies keep the room each row had, so that drawing on a copied
  // picture costs what drawing on the original does.
  template <typename T>
  struct Rows : std::array<std::vector<T>, kHeight> {
    Rows() = default;
    Rows(const Rows& other) { *this = other; }
    Rows& operator=(const Rows& other) {
      for (std::size_t y = 0; y < other.size(); ++y) {
        (*this)[y].reserve(other[y].capacity());
        (*this)[y] = other[y];
      }
      return *this;
    }
    Rows(Rows&&) = default;
    Rows& operator=(Rows&&) = default;
  };

  std::vector<std::uint8_t> index_;  // a palette index per pixel of every row not wide
  Rows<Shade> palettes_;
  Rows<Color> wide_;  // a wide row's colours; empty for the others
  std::array<std::uint16_t, kHeight> unshown_{};  // colours of a row's palette no pixel shows
  // Colours lately looked up, with their row and index: drawings come in runs of a colour, and
  // a picture drawn over another has few.
  struct Hint {
    Color colour = clInvalid;
    std::int16_t row = -1;
    std::uint8_t index = 0;
  };
  static std::size_t HintOf(int y, Color c) {
    return ((c * 0x9E3779B1u) ^ (static_cast<std::uint32_t>(y) * 0x85EBCA6Bu)) >> 27;
  }
  std::array<Hint, 32> hints_{};
  int pen_x_ = 0;
  int pen_y_ = 0;
  const TextRenderer* text_ = nullptr;
  std::uint64_t version_ = 0;
  std::array<std::uint64_t, kHeight> row_version_{};
};

}  // namespace corv
