// corvanta: the desktop program. Opens the window, hands every key, button and music
// notification to the game, and shows the picture whenever it changed.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "audio.h"
#include "keys.h"
#include "platform/music_player.h"
#include "game/game.h"
#include "video.h"

namespace {

std::string ExecutableDir() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

corv::MouseButton ButtonOf(Uint8 sdl_button, bool& known) {
  known = true;
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return corv::MouseButton::Left;
    case SDL_BUTTON_MIDDLE: return corv::MouseButton::Middle;
    case SDL_BUTTON_RIGHT: return corv::MouseButton::Right;
    default: known = false; return corv::MouseButton::Left;
  }
}

// One SDL event to the game. Returns true when the window should be shown again even though
// the picture did not change (it was uncovered).
bool Dispatch(const SDL_Event& ev, Uint32 notify_event, corv::Game& form, bool& quit) {
  switch (ev.type) {
    case SDL_QUIT:
      quit = true;
      return false;
    case SDL_KEYDOWN:
      if (const int vk = corv::VirtualKey(ev.key.keysym); vk != 0) form.OnKey(vk);
      return false;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      bool known = false;
      const corv::MouseButton b = ButtonOf(ev.button.button, known);
      if (!known) return false;
      if (ev.type == SDL_MOUSEBUTTONDOWN)
        form.OnMouseDown(b, ev.button.x, ev.button.y);
      else
        form.OnMouseUp(b, ev.button.x, ev.button.y);
      return false;
    }
    case SDL_WINDOWEVENT:
      return ev.window.event == SDL_WINDOWEVENT_EXPOSED ||
             ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
    default:
      if (notify_event != 0 && ev.type == notify_event) form.OnMusicEnded();
      return false;
  }
}

int Run() {
  std::string error;
  corv::Video video;
  if (!video.Open(error)) {
    std::fprintf(stderr, "corvanta: %s\n", error.c_str());
    return 1;
  }
  // Text input would only add events the game never reads.
  SDL_StopTextInput();

  Uint32 notify_event = 0;
  std::unique_ptr<corv::MusicPlayer> player;
  if (SDL_WasInit(SDL_INIT_AUDIO) != 0) {
    const Uint32 first = SDL_RegisterEvents(1);
    if (first != static_cast<Uint32>(-1)) {
      notify_event = first;
      player = corv::CreateDesktopMusicPlayer(notify_event);
    }
  }

  corv::Host host;
  std::error_code ec;
  host.CurrentDir = std::filesystem::current_path(ec).string();
  if (const std::string exe_dir = ExecutableDir(); !exe_dir.empty())
    host.DataDirs.push_back(exe_dir);
  host.DataDirs.push_back(CORVANTA_DATA_DIR);
  // Once the window is up, a message (the music failing) belongs to it; before, it stands alone.
  SDL_Window* message_parent = nullptr;
  host.ShowError = [&message_parent](const std::string& message) {
    std::fprintf(stderr, "corvanta: %s\n", message.c_str());
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Corvanta", message.c_str(), message_parent);
  };
  host.Music = player.get();

  // The game object is large (picture and grids): it lives on the heap.
  auto form = std::make_unique<corv::Game>(std::move(host));
  if (!form->Start()) return 1;
  form->Repaint();
  video.Show();
  message_parent = video.Window();
  video.Present(form->Picture().Pixels());
  std::uint64_t shown = form->Picture().Version();

  SDL_Event ev;
  while (SDL_WaitEvent(&ev) != 0) {
    bool quit = false;
    const bool exposed = Dispatch(ev, notify_event, *form, quit);
    if (quit || form->Ended()) return 0;
    if (exposed || form->Picture().Version() != shown) {
      video.Present(form->Picture().Pixels());
      shown = form->Picture().Version();
    }
  }
  std::fprintf(stderr, "corvanta: %s\n", SDL_GetError());
  return 1;
}

}  // namespace

int main(int, char**) {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::fprintf(stderr, "corvanta: cannot start the display: %s\n", SDL_GetError());
    return 1;
  }
  // Without a reachable display SDL quietly falls back on an invisible window; a player would
  // see nothing happen, so say why instead (unless that driver was asked for by name).
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
  if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
      (wanted == nullptr || std::strcmp(wanted, driver) != 0)) {
    std::fprintf(stderr, "corvanta: cannot open the display (is DISPLAY or WAYLAND_DISPLAY set?)\n");
    SDL_Quit();
    return 1;
  }
  // Without sound the game still plays; only the music stays silent.
  SDL_InitSubSystem(SDL_INIT_AUDIO);
  const int status = Run();
  SDL_Quit();
  return status;
}
