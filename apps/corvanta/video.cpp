#include "video.h"

#include "platform/canvas.h"

namespace corv {

namespace {

constexpr int kLeft = 311;
constexpr int kTop = 20;

// The picture's layout as SDL names it: red in the low byte, blue in the third.
constexpr Uint32 kPictureFormat = SDL_PIXELFORMAT_XBGR8888;

}  // namespace

Video::~Video() {
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

bool Video::Open(std::string& error) {
  // The plain window surface: the board must show every colour exactly and 1:1, and a static
  // picture gains nothing from a GPU path.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  window_ = SDL_CreateWindow("Corvanta", kLeft, kTop, Canvas::kWidth, Canvas::kHeight,
                             SDL_WINDOW_HIDDEN);
  if (window_ == nullptr) {
    error = std::string("cannot open the window: ") + SDL_GetError();
    return false;
  }
  return true;
}

void Video::Show() {
  SDL_ShowWindow(window_);
  // SDL places the client area; the game's position is that of the frame's outer corner.
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0 && (top > 0 || left > 0))
    SDL_SetWindowPosition(window_, kLeft + left, kTop + top);
}

void Video::Present(const std::vector<Color>& pixels) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (surface == nullptr) return;
  // A window manager that ignores the fixed size may hand us a larger area: the picture stays
  // in the upper left corner on the window's black background.
  if (surface->w != Canvas::kWidth || surface->h != Canvas::kHeight)
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  const int w = surface->w < Canvas::kWidth ? surface->w : Canvas::kWidth;
  const int h = surface->h < Canvas::kHeight ? surface->h : Canvas::kHeight;
  if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
  SDL_ConvertPixels(w, h, kPictureFormat, pixels.data(),
                    Canvas::kWidth * static_cast<int>(sizeof(Color)), surface->format->format,
                    surface->pixels, surface->pitch);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  SDL_UpdateWindowSurface(window_);
}

}  // namespace corv
