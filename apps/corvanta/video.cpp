#include "video.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "options.h"
#include "platform/canvas.h"
#include "x11.h"

namespace corv {

namespace {

// Where the game opens at zoom 1: the outer corner of the window's frame.
constexpr int kLeft = 311;
constexpr int kTop = 20;

// Above this resolution a picture pixel is too small to play on: the first start doubles it.
constexpr float kHighDpi = 144.0f;
constexpr float kStandardDpi = 96.0f;

// The picture's layout as SDL names it: red in the low byte, blue in the third.
constexpr Uint32 kPictureFormat = SDL_PIXELFORMAT_XBGR8888;

constexpr int kPictureW = Canvas::kWidth;
constexpr int kPictureH = Canvas::kHeight;

int FloorDiv(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Copies the converted picture row `src` (kPictureW pixels of `bpp` bytes) into `dst`, each pixel
// `zoom` times, from x = `left` on, clipped to `width`.
template <typename Pixel>
void StretchRow(const std::uint8_t* src, std::uint8_t* dst, int left, int zoom, int width) {
  const Pixel* in = reinterpret_cast<const Pixel*>(src);
  Pixel* out = reinterpret_cast<Pixel*>(dst);
  int sx = left;
  for (int x = 0; x < kPictureW && sx < width; ++x)
    for (int k = 0; k < zoom && sx < width; ++k, ++sx) out[sx] = in[x];
}

void StretchRowBytes(const std::uint8_t* src, std::uint8_t* dst, int left, int zoom, int width,
                     int bpp) {
  int sx = left;
  for (int x = 0; x < kPictureW && sx < width; ++x)
    for (int k = 0; k < zoom && sx < width; ++k, ++sx) std::memcpy(dst + sx * bpp, src + x * bpp, bpp);
}

}  // namespace

Video::~Video() {
  if (window_ == nullptr) return;
  ExpectWindowGone(window_);
  SDL_DestroyWindow(window_);
}

bool Video::Open(std::string& error) {
  // The plain window surface: the board must show every colour exactly, and a static picture
  // gains nothing from a GPU path.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  window_ = SDL_CreateWindow("Corvanta", kLeft, kTop, kPictureW, kPictureH, SDL_WINDOW_HIDDEN);
  if (window_ == nullptr) {
    error = std::string("cannot open the window: ") + SDL_GetError();
    return false;
  }
  return true;
}

SDL_Rect Video::UsableBounds() const {
  int display = SDL_GetWindowDisplayIndex(window_);
  if (display < 0) display = 0;
  SDL_Rect r{};
  if (SDL_GetDisplayUsableBounds(display, &r) == 0 && r.w > 0 && r.h > 0) return r;
  if (SDL_GetDisplayBounds(display, &r) == 0 && r.w > 0 && r.h > 0) return r;
  return SDL_Rect{0, 0, kPictureW * kMaxZoom, kPictureH * kMaxZoom};
}

void Video::Borders(int& top, int& left, int& bottom, int& right) const {
  top = left = bottom = right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) != 0)
    top = left = bottom = right = 0;
}

int Video::MaxZoom() const {
  const SDL_Rect r = UsableBounds();
  int top, left, bottom, right;
  Borders(top, left, bottom, right);
  const int fit = std::min((r.w - left - right) / kPictureW, (r.h - top - bottom) / kPictureH);
  return std::clamp(fit, 1, kMaxZoom);
}

int Video::DefaultZoom() const {
  int display = SDL_GetWindowDisplayIndex(window_);
  if (display < 0) display = 0;
  float dpi = 0, hdpi = 0, vdpi = 0;
  if (SDL_GetDisplayDPI(display, nullptr, &hdpi, &vdpi) == 0) dpi = std::max(hdpi, vdpi);
  dpi = std::max(dpi, DesktopDpi(window_));
  if (const char* scale = SDL_getenv("GDK_SCALE"); scale != nullptr)
    dpi = std::max(dpi, kStandardDpi * static_cast<float>(std::atoi(scale)));
  return std::min(dpi > kHighDpi ? 2 : 1, MaxZoom());
}

void Video::PlaceInside(int x, int y) {
  const SDL_Rect r = UsableBounds();
  int top, left, bottom, right;
  Borders(top, left, bottom, right);
  const int w = kPictureW * zoom_, h = kPictureH * zoom_;
  x = std::max(std::min(x, r.x + r.w - w - right), r.x + left);
  y = std::max(std::min(y, r.y + r.h - h - bottom), r.y + top);
  int now_x = 0, now_y = 0;
  SDL_GetWindowPosition(window_, &now_x, &now_y);
  if (x != now_x || y != now_y) SDL_SetWindowPosition(window_, x, y);
}

void Video::SetZoom(int zoom) {
  zoom_ = std::clamp(zoom, 1, kMaxZoom);
  if (fullscreen_) return;  // applies when the window leaves fullscreen
  int x = kLeft * zoom_, y = kTop * zoom_;
  if (shown_) SDL_GetWindowPosition(window_, &x, &y);
  // SDL waits up to 100 ms for a window manager to act on a new size: only ask for a change.
  int w = 0, h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  if (w != kPictureW * zoom_ || h != kPictureH * zoom_)
    SDL_SetWindowSize(window_, kPictureW * zoom_, kPictureH * zoom_);
  PlaceInside(x, y);
}

void Video::Show() {
  SDL_ShowWindow(window_);
  shown_ = true;
  // SDL places the client area; the game's place is that of the frame's outer corner.
  int top, left, bottom, right;
  Borders(top, left, bottom, right);
  if (top > 0 || left > 0) PlaceInside(kLeft * zoom_ + left, kTop * zoom_ + top);
}

void Video::ToggleFullscreen() {
  if (!fullscreen_) {
    if (HasWindowManager(window_)) {
      if (SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return;
      own_fullscreen_ = false;
    } else {
      int display = SDL_GetWindowDisplayIndex(window_);
      SDL_Rect b{};
      if (SDL_GetDisplayBounds(display < 0 ? 0 : display, &b) != 0) return;
      SDL_GetWindowPosition(window_, &windowed_x_, &windowed_y_);
      SDL_SetWindowSize(window_, b.w, b.h);
      SDL_SetWindowPosition(window_, b.x, b.y);
      own_fullscreen_ = true;
    }
    fullscreen_ = true;
    return;
  }
  fullscreen_ = false;
  if (own_fullscreen_) {
    SDL_SetWindowSize(window_, kPictureW * zoom_, kPictureH * zoom_);
    PlaceInside(windowed_x_, windowed_y_);
  } else {
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowSize(window_, kPictureW * zoom_, kPictureH * zoom_);
  }
}

Video::Layout Video::LayoutFor(int width, int height) const {
  Layout l;
  if (!fullscreen_) {
    l.zoom = zoom_;  // a larger area (a window manager that ignores the size) stays black
    return l;
  }
  l.zoom = std::max(1, std::min(width / kPictureW, height / kPictureH));
  l.x = std::max(0, (width - kPictureW * l.zoom) / 2);
  l.y = std::max(0, (height - kPictureH * l.zoom) / 2);
  return l;
}

void Video::ToPicture(int wx, int wy, int& px, int& py) const {
  px = FloorDiv(wx - shown_layout_.x, shown_layout_.zoom);
  py = FloorDiv(wy - shown_layout_.y, shown_layout_.zoom);
}

void Video::Present(const std::vector<Color>& pixels) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  const Layout l = LayoutFor(surface->w, surface->h);
  shown_layout_ = l;
  const int zoom = l.zoom;
  if (l.x > 0 || l.y > 0 || surface->w != kPictureW * zoom || surface->h != kPictureH * zoom)
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  const int pitch = kPictureW * static_cast<int>(sizeof(Color));
  if (zoom == 1 && l.x == 0 && l.y == 0) {
    const int w = std::min(surface->w, kPictureW);
    const int h = std::min(surface->h, kPictureH);
    SDL_ConvertPixels(w, h, kPictureFormat, pixels.data(), pitch, surface->format->format,
                      surface->pixels, surface->pitch);
  } else {
    // Converted once at 1:1 in the window's format, then each pixel repeated: exact colours,
    // no filtering.
    const int bpp = surface->format->BytesPerPixel;
    scratch_.resize(static_cast<std::size_t>(kPictureW) * kPictureH * bpp);
    SDL_ConvertPixels(kPictureW, kPictureH, kPictureFormat, pixels.data(), pitch,
                      surface->format->format, scratch_.data(), kPictureW * bpp);
    auto* base = static_cast<std::uint8_t*>(surface->pixels);
    const int row_bytes = std::min(kPictureW * zoom, surface->w - l.x) * bpp;
    for (int y = 0; y < kPictureH; ++y) {
      const int first = l.y + y * zoom;
      if (first >= surface->h) break;
      const std::uint8_t* src = scratch_.data() + static_cast<std::size_t>(y) * kPictureW * bpp;
      std::uint8_t* dst = base + static_cast<std::size_t>(first) * surface->pitch;
      if (bpp == 4)
        StretchRow<std::uint32_t>(src, dst, l.x, zoom, surface->w);
      else
        StretchRowBytes(src, dst, l.x, zoom, surface->w, bpp);
      for (int k = 1; k < zoom && first + k < surface->h; ++k)
        std::memcpy(base + static_cast<std::size_t>(first + k) * surface->pitch + l.x * bpp,
                    dst + l.x * bpp, row_bytes);
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(window_);
}

}  // namespace corv
