#include "platform/canvas.h"

#include <algorithm>
#include <cstdlib>

#include "platform/bitmap.h"
#include "platform/text.h"

namespace corv {

Canvas::Canvas() : pixels_(static_cast<std::size_t>(kWidth) * kHeight, clWhite) {}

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
    for (const Color* p = begin; p != end; ++p) {
      const Entry& e = EntryOf(*p);
      h = h * kPrime4 + e.add[l];
      l = e.next[l];
    }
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
  const Color* row = pixels_.data();
  return Hasher().Hash(state, row + Index(0, from), row + Index(0, to));
}

}  // namespace corv
