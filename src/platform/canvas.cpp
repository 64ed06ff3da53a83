#include "platform/canvas.h"

#include <algorithm>
#include <cstdlib>

#include "platform/bitmap.h"
#include "platform/text.h"

namespace corv {

namespace {
// Room for the colours a row of a match shows, so that few rows ever grow.
constexpr std::size_t kRowColours = 8;
}  // namespace

Canvas::Canvas() : index_(static_cast<std::size_t>(kWidth) * kHeight, 0) {
  for (std::vector<Shade>& palette : palettes_) {
    palette.reserve(kRowColours);
    palette.push_back({clWhite, static_cast<std::uint16_t>(kWidth)});
  }
}

int Canvas::IndexOf(int y, Color c) {
  std::vector<Shade>& palette = palettes_[static_cast<std::size_t>(y)];
  Hint& hint = hints_[HintOf(y, c)];
  if (hint.colour == c && hint.row == y && hint.index < palette.size() && palette[hint.index].colour == c)
    return hint.index;
  std::size_t k = 0, free = palette.size();
  for (; k < palette.size() && palette[k].colour != c; ++k)
    if (palette[k].pixels == 0 && free == palette.size()) free = k;
  std::uint16_t& unshown = unshown_[static_cast<std::size_t>(y)];
  if (k < palette.size()) {
    if (palette[k].pixels == 0) --unshown;
  } else {
    if (free < palette.size()) {
      k = free;
      palette[k] = {c, 0};
      --unshown;
    } else if (palette.size() == kPaletteSize) {
      GoWide(y);
      return -1;
    } else {
      palette.push_back({c, 0});
    }
  }
  hint = {c, static_cast<std::int16_t>(y), static_cast<std::uint8_t>(k)};
  return static_cast<int>(k);
}

void Canvas::DropUnshown(int y) {
  std::vector<Shade>& palette = palettes_[static_cast<std::size_t>(y)];
  std::array<std::uint8_t, kPaletteSize> to{};
  std::size_t n = 0;
  for (std::size_t k = 0; k < palette.size(); ++k) {
    if (palette[k].pixels == 0) continue;
    to[k] = static_cast<std::uint8_t>(n);
    palette[n++] = palette[k];
  }
  palette.resize(n);
  if (palette.capacity() > 2 * n + kRowColours) palette.shrink_to_fit();
  unshown_[static_cast<std::size_t>(y)] = 0;
  // Only how the row is kept changes: its colours, and so the versions, stay as they were.
  std::uint8_t* px = index_.data() + Index(0, y);
  for (int x = 0; x < kWidth; ++x) px[x] = to[px[x]];
}

void Canvas::GoWide(int y) {
  const std::size_t r = static_cast<std::size_t>(y);
  const std::uint8_t* px = index_.data() + Index(0, y);
  wide_[r].resize(kWidth);
  for (int x = 0; x < kWidth; ++x) wide_[r][static_cast<std::size_t>(x)] = palettes_[r][px[x]].colour;
  std::vector<Shade>().swap(palettes_[r]);
  unshown_[r] = 0;
}

std::vector<Color> Canvas::Pixels() const {
  std::vector<Color> out(static_cast<std::size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    const std::size_t r = static_cast<std::size_t>(y);
    Color* to = out.data() + Index(0, y);
    if (!wide_[r].empty()) {
      std::copy(wide_[r].begin(), wide_[r].end(), to);
    } else {
      const std::uint8_t* px = index_.data() + Index(0, y);
      for (int x = 0; x < kWidth; ++x) to[x] = palettes_[r][px[x]].colour;
    }
  }
  return out;
}

void Canvas::LineTo(int x, int y) {
  const int x0 = pen_x_, y0 = pen_y_;
  const int dx = std::abs(x - x0), dy = std::abs(y - y0);
  const int sx = x > x0 ? 1 : (x < x0 ? -1 : 0);
  const int sy = y > y0 ? 1 : (y < y0 ? -1 : 0);
  pen_x_ = x;
  pen_y_ = y;
  if (dx == dy || dx == 0 || dy == 0) {
    // Every line of the game is horizontal, vertical or at 45 degrees: exact, end excluded.
    const int n = std::max(dx, dy);
    for (int i = 0; i < n; ++i) SetPixel(x0 + i * sx, y0 + i * sy, PenColor);
    return;
  }
  // Any other slope: Bresenham, end point excluded.
  int cx = x0, cy = y0, err = dx - dy;
  while (cx != x || cy != y) {
    SetPixel(cx, cy, PenColor);
    const int e2 = 2 * err;
    if (e2 > -dy) {
      err -= dy;
      cx += sx;
    }
    if (e2 < dx) {
      err += dx;
      cy += sy;
    }
  }
}

void Canvas::Rectangle(int l, int t, int r, int b) {
  if (r <= l || b <= t) return;
  for (int y = t; y < b; ++y) {
    for (int x = l; x < r; ++x) {
      const bool edge = x == l || x == r - 1 || y == t || y == b - 1;
      SetPixel(x, y, edge ? PenColor : BrushColor);
    }
  }
}

void Canvas::Ellipse(int l, int t, int r, int b) {
  if (r <= l || b <= t) return;
  // ((x - cx) / a)^2 + ((y - cy) / b)^2 <= 1 with cx = (l + r - 1) / 2, a = (r - l) / 2, in
  // integers: (2x - (l + r - 1))^2 h^2 + (2y - (t + b - 1))^2 w^2 <= w^2 h^2.
  const long long w = r - l, h = b - t;
  const long long sx = static_cast<long long>(l) + r - 1, sy = static_cast<long long>(t) + b - 1;
  auto inside = [&](long long x, long long y) {
    if (x < l || x >= r || y < t || y >= b) return false;
    const long long u = 2 * x - sx, v = 2 * y - sy;
    return u * u * h * h + v * v * w * w <= w * w * h * h;
  };
  for (int y = t; y < b; ++y) {
    for (int x = l; x < r; ++x) {
      if (!inside(x, y)) continue;
      const bool edge = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) ||
                        !inside(x, y + 1);
      SetPixel(x, y, edge ? PenColor : BrushColor);
    }
  }
}

void Canvas::TextOut(int x, int y, std::string_view text) {
  if (text_ != nullptr) text_->Draw(*this, x, y, text, FontSize, FontColor, BrushColor);
}

void Canvas::Draw(int x, int y, const Bitmap& bmp) {
  for (int j = 0; j < bmp.height; ++j)
    for (int i = 0; i < bmp.width; ++i) SetPixel(x + i, y + j, bmp.At(i, j));
}

namespace {

// FNV-1a over each pixel's four bytes, a few times faster than byte by byte: traces and online
// rooms hash the picture after every input.
//
// One FNV step is h' = (h ^ b) * P. With l the low byte of h, h ^ b = h + ((l ^ b) - l), so
// h' = h * P + ((l ^ b) - l) * P; and the low byte of h' depends on l and b alone. A pixel's four
// steps are therefore h * P^4 plus a term that depends only on l and the colour, and the next
// low byte likewise. Both are tabled per colour (all 256 values of l) in a small cache: a
// picture has few colours.
class PixelHasher {
 public:
  static constexpr std::uint64_t kPrime = 0x100000001b3ULL;

  // Continues the hash `h` over [begin, end).
  std::uint64_t Hash(std::uint64_t h, const Color* begin, const Color* end) {
    unsigned l = h & 0xFFu;
    for (const Color* p = begin; p != end; ++p) Step(h, l, EntryOf(*p));
    return h;
  }
  // The same over palette indices: the colour hashed is the one the index stands for.
  template <typename Palette>
  std::uint64_t Hash(std::uint64_t h, const std::uint8_t* begin, const std::uint8_t* end,
                     const Palette& palette) {
    unsigned l = h & 0xFFu;
    for (const std::uint8_t* p = begin; p != end; ++p) Step(h, l, EntryOf(palette[*p].colour));
    return h;
  }

 private:
  static constexpr std::uint64_t kPrime4 = kPrime * kPrime * kPrime * kPrime;
  static constexpr std::size_t kSlots = 64;

  struct Entry {
    Color colour = 0;
    bool filled = false;
    std::uint8_t next[256];
    std::uint64_t add[256];
  };

  static void Step(std::uint64_t& h, unsigned& l, const Entry& e) {
    h = h * kPrime4 + e.add[l];
    l = e.next[l];
  }

  const Entry& EntryOf(Color c) {
    Entry& e = slots_[(c * 0x9E3779B1u) >> 26];
    if (!e.filled || e.colour != c) Fill(e, c);
    return e;
  }

  static void Fill(Entry& e, Color c) {
    for (unsigned l0 = 0; l0 < 256; ++l0) {
      // The four steps from h = l0 (high bits zero) give exactly the added term.
      std::uint64_t h = l0;
      for (int k = 0; k < 4; ++k) h = (h ^ ((c >> (8 * k)) & 0xFFu)) * kPrime;
      e.add[l0] = h - static_cast<std::uint64_t>(l0) * kPrime4;
      e.next[l0] = static_cast<std::uint8_t>(h & 0xFFu);
    }
    e.colour = c;
    e.filled = true;
  }

  Entry slots_[kSlots];
};

// Shared by every picture of the program; its tables depend on colours only.
PixelHasher& Hasher() {
  static PixelHasher* const hasher = new PixelHasher;
  return *hasher;
}

}  // namespace

std::uint64_t Canvas::Hash() const { return HashRows(kHashStart, 0, kHeight); }

std::uint64_t Canvas::HashRows(std::uint64_t state, int from, int to) const {
  for (int y = from; y < to; ++y) {
    const std::size_t r = static_cast<std::size_t>(y);
    if (!wide_[r].empty()) {
      state = Hasher().Hash(state, wide_[r].data(), wide_[r].data() + kWidth);
    } else {
      const std::uint8_t* px = index_.data() + Index(0, y);
      state = Hasher().Hash(state, px, px + kWidth, palettes_[r]);
    }
  }
  return state;
}

}  // namespace corv
