/*
 * Asks the X server about the window's desktop and filters certain X errors, with fixed answers
 * when SDL has no X11 driver. The queries get the native handles through X11Info and fall back
 * when the window is not an X11 one. InstallShutdownErrorFilter puts a process-wide handler in
 * place, and ExpectWindowGone later arms it with one window id through shared globals.
 */
#include "x11.h"

#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

namespace corv {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

XErrorHandler g_previous = nullptr;
std::atomic<bool> g_window_gone{false};
std::atomic<unsigned long> g_window{0};

int ShutdownErrorFilter(Display* display, XErrorEvent* error) {
  // Drops only a BadWindow error from a SendEvent request to the window announced as gone;
  // everything else goes on to the earlier handler.
  if (g_window_gone.load() && error->error_code == BadWindow &&
      error->request_code == X_SendEvent && error->resourceid == g_window.load())
    return 0;
  return g_previous != nullptr ? g_previous(display, error) : 0;
}

std::atomic<bool> g_caught{false};
int CatchError(Display*, XErrorEvent*) {
  g_caught.store(true);
  return 0;
}

bool X11Info(SDL_Window* window, SDL_SysWMinfo& info) {
  if (window == nullptr) return false;
  // SDL needs the version filled in before the call to know which layout of info the caller was
  // built with.
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
}

}  // namespace

// Call this once: a second call would store the filter as its own predecessor and make it call
// itself without end.
void InstallShutdownErrorFilter() { g_previous = XSetErrorHandler(&ShutdownErrorFilter); }

void ExpectWindowGone(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!X11Info(window, info)) return;
  // The id is stored before the flag, so a filter that sees the flag set also finds the id.
  g_window.store(info.info.x11.window);
  g_window_gone.store(true);
}

float DesktopDpi(SDL_Window* window) {
  SDL_SysWMinfo info;
  if (!X11Info(window, info)) return 0;
  Display* display = info.info.x11.display;
  float dpi = 0;
  const int screen = DefaultScreen(display);
  // Pixels over millimetres, times 25.4 mm per inch: 1920 pixels across 508 mm give 96. A width of
  // 0 mm is skipped to avoid dividing by it.
  if (const int mm = DisplayWidthMM(display, screen); mm > 0)
    dpi = static_cast<float>(DisplayWidth(display, screen)) * 25.4f / static_cast<float>(mm);
  const char* resources = XResourceManagerString(display);
  for (const char* line = resources; line != nullptr && *line != '\0';) {
    if (std::strncmp(line, "Xft.dpi:", 8) == 0) {
      // The larger of the physical and the configured value wins.
      dpi = std::max(dpi, static_cast<float>(std::atof(line + 8)));
      break;
    }
    line = std::strchr(line, '\n');
    if (line != nullptr) ++line;
  }
  return dpi;
}

bool HasWindowManager(SDL_Window* window) {
  SDL_SysWMinfo info;
  // True makes Video::ToggleFullscreen use SDL's own fullscreen when the window is not on X11.
  if (!X11Info(window, info)) return true;
  Display* display = info.info.x11.display;
  // The EWMH way: the root names a child window that repeats the property while a manager runs.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  // The True above asks only for an existing atom; None means nobody on this server has created
  // it.
  if (check == None) return false;
  auto child_of = [&](Window w, Window& child) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool ok = XGetWindowProperty(display, w, check, 0, 1, False, XA_WINDOW, &type, &format,
                                       &count, &after, &data) == Success &&
                    type == XA_WINDOW && format == 32 && count == 1;
    // Xlib hands back format 32 items as unsigned long, even where that type has 64 bits.
    if (ok) child = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    if (data != nullptr) XFree(data);
    return ok;
  };
  // A manager that died leaves the root naming a window that is gone: catch that error
  // instead of letting Xlib end the program.
  XSync(display, False);
  g_caught.store(false);
  const XErrorHandler before = XSetErrorHandler(&CatchError);
  Window child = None, again = None;
  const bool found = child_of(DefaultRootWindow(display), child) && child_of(child, again);
  // Brings in any outstanding errors while CatchError is still installed.
  XSync(display, False);
  XSetErrorHandler(before);
  // The child must name itself: a leftover root property pointing at a window without a matching
  // one does not count.
  return found && again == child && !g_caught.load();
}

#else

void InstallShutdownErrorFilter() {}
void ExpectWindowGone(SDL_Window*) {}
float DesktopDpi(SDL_Window*) { return 0; }
bool HasWindowManager(SDL_Window*) { return true; }

#endif

}  // namespace corv
