#pragma once
#include <SDL.h>

namespace corv {

// What SDL 2 leaves to the program on X11. Each function does nothing (or answers "unknown")
// when the window is not an X11 window.

// Puts a filter in front of Xlib's error handler; call it before SDL_Init, so that SDL's own
// handler, which it restores at SDL_Quit, passes errors on to the filter. The filter passes
// every error on until ExpectWindowGone is called.
void InstallShutdownErrorFilter();

// From now on the window is going away. SDL 2.26 wakes its own event wait by sending a message
// to the window over a second X connection; the server may handle the last such message after
// the window was destroyed on the main connection, and SDL reads the resulting error only when it
// closes that connection in SDL_Quit, where Xlib's default handler would print it and exit with
// status 1. Only that error (BadWindow from X_SendEvent, naming this window) is dropped.
void ExpectWindowGone(SDL_Window* window);

// The resolution the X display reports, where SDL finds none: the larger of the desktop's font
// resolution (Xft.dpi, the usual scale setting of X11 desktops) and the screen's pixels per inch
// from its size in millimetres. 0 if neither is known.
float DesktopDpi(SDL_Window* window);

// False only when the window is on X11 and no window manager answers for the screen: then
// nobody acts on a fullscreen request and the program has to cover the screen itself.
bool HasWindowManager(SDL_Window* window);

}  // namespace corv
