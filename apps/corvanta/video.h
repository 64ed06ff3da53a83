#pragma once
#include <SDL.h>

#include <string>
#include <vector>

#include "platform/colors.h"

namespace corv {

// The game window: a fixed client area the size of the picture, which shows the picture pixel
// for pixel.
class Video {
 public:
  Video() = default;
  Video(const Video&) = delete;
  Video& operator=(const Video&) = delete;
  ~Video();

  // Creates the window, still hidden. False with a message on failure.
  bool Open(std::string& error);
  // Shows the window and moves its frame to the place the game opens at.
  void Show();
  // Copies the picture (0x00BBGGRR, row-major) into the window and puts it on screen.
  void Present(const std::vector<Color>& pixels);
  SDL_Window* Window() const { return window_; }

 private:
  SDL_Window* window_ = nullptr;
};

}  // namespace corv
