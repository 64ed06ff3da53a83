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

std::uint64_t Canvas::Hash() const {
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (Color c : pixels_) {
    for (int k = 0; k < 4; ++k) {
      h ^= (c >> (8 * k)) & 0xFFu;
      h *= 0x100000001b3ULL;
    }
  }
  return h;
}

}  // namespace corv
