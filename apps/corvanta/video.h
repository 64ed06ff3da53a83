#pragma once
#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/colors.h"

namespace corv {

// The game window. It shows the picture at an integer zoom: each picture pixel as a square of
// zoom x zoom screen pixels, never smoothed, so every colour stays exact. In fullscreen the
// picture takes the largest zoom that fits, centred on black.
class Video {
 public:
  Video() = default;
  Video(const Video&) = delete;
  Video& operator=(const Video&) = delete;
  ~Video();

  // Creates the window at zoom 1, still hidden. False with a message on failure.
  bool Open(std::string& error);
  // The zoom for a first start: 2 on a display of more than 144 DPI (or a desktop scaled that
  // much), 1 otherwise; never more than fits.
  int DefaultZoom() const;
  // The largest zoom whose window fits the usable area of the window's display (at least 1).
  int MaxZoom() const;
  // Sets the windowed zoom and resizes the window, keeping it on its display. Before Show, this
  // also chooses the place the game opens at.
  void SetZoom(int zoom);
  int Zoom() const { return zoom_; }
  // Switches fullscreen on or off.
  void ToggleFullscreen();
  bool Fullscreen() const { return fullscreen_; }
  // Shows the window at the place the game opens at.
  void Show();
  // Copies the picture (0x00BBGGRR, row-major) into the window and puts it on screen.
  void Present(const std::vector<Color>& pixels);
  // A window position (as SDL reports mouse events) as a picture pixel. Points on the black
  // around the picture give coordinates outside it.
  void ToPicture(int wx, int wy, int& px, int& py) const;
  SDL_Window* Window() const { return window_; }

 private:
  struct Layout {
    int zoom = 1, x = 0, y = 0;
  };
  Layout LayoutFor(int width, int height) const;
  SDL_Rect UsableBounds() const;
  void Borders(int& top, int& left, int& bottom, int& right) const;
  void PlaceInside(int x, int y);

  SDL_Window* window_ = nullptr;
  int zoom_ = 1;
  bool shown_ = false;
  bool fullscreen_ = false;
  // Fullscreen done by hand (no window manager): the windowed place to go back to.
  bool own_fullscreen_ = false;
  int windowed_x_ = 0, windowed_y_ = 0;
  Layout shown_layout_;
  std::vector<std::uint8_t> scratch_;
};

}  // namespace corv
