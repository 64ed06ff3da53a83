// corvanta: the desktop program. Opens the window, hands every key, button and music
// notification to the game, and shows the picture whenever it changed.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <system_error>

#include "audio.h"
#include "game/game.h"
#include "keys.h"
#include "options.h"
#include "platform/music_player.h"
#include "recorder.h"
#include "platform/executable_dir.h"
#include "replay/script.h"
#include "settings.h"
#include "video.h"
#include "x11.h"

namespace {

void Warn(const std::string& message) { std::fprintf(stderr, "corvanta: %s\n", message.c_str()); }

// The script's number of an SDL mouse button; false for buttons the game has no use for.
bool ScriptButtonOf(Uint8 sdl_button, int& button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: button = 0; return true;
    case SDL_BUTTON_MIDDLE: button = 1; return true;
    case SDL_BUTTON_RIGHT: button = 2; return true;
    default: return false;
  }
}

// The window's own keys: zoom and fullscreen. They never reach the game.
enum class WindowKey { None, ZoomIn, ZoomOut, Fullscreen };

WindowKey WindowKeyOf(const SDL_KeyboardEvent& key) {
  const SDL_Keycode k = key.keysym.sym;
  if (k == SDLK_F11) return WindowKey::Fullscreen;
  if ((key.keysym.mod & KMOD_CTRL) == 0) return WindowKey::None;
  // Plus shares its key with '=' on most layouts: Ctrl and that key, shifted or not.
  if (k == SDLK_PLUS || k == SDLK_EQUALS || k == SDLK_KP_PLUS) return WindowKey::ZoomIn;
  if (k == SDLK_MINUS || k == SDLK_KP_MINUS) return WindowKey::ZoomOut;
  return WindowKey::None;
}

// The program between start and quit: the window, the game, the inputs.
class Desktop {
 public:
  Desktop(corv::Video& video, corv::Game& game, corv::Recorder& recorder, Uint32 notify_event,
          std::string settings_path)
      : video_(video),
        game_(game),
        recorder_(recorder),
        notify_event_(notify_event),
        settings_path_(std::move(settings_path)) {}

  // One SDL event. Returns true when the window must be drawn again although the picture did
  // not change (uncovered, resized, zoomed).
  bool Dispatch(const SDL_Event& ev, bool& quit) {
    switch (ev.type) {
      case SDL_QUIT:
        quit = true;
        return false;
      case SDL_KEYDOWN: {
        if (const WindowKey w = WindowKeyOf(ev.key); w != WindowKey::None)
          return ev.key.repeat == 0 && WindowAction(w);
        if (const int vk = corv::VirtualKey(ev.key.keysym); vk != 0) {
          corv::ScriptEvent e;
          // On the title screen the digits 1 to 8 choose the computer's level: a line of its
          // own in a recording, since the game's key table has no digits.
          if (game_.State().OnTitleScreen && vk >= '1' && vk < '1' + corv::kLevels) {
            e.kind = corv::ScriptEvent::Kind::Level;
            e.key = vk - '0';
            Feed(e);
            return false;
          }
          e.kind = corv::ScriptEvent::Kind::Key;
          e.key = vk;
          Feed(e);
        }
        return false;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        corv::ScriptEvent e;
        if (!ScriptButtonOf(ev.button.button, e.button)) return false;
        e.kind = ev.type == SDL_MOUSEBUTTONDOWN ? corv::ScriptEvent::Kind::Down
                                                : corv::ScriptEvent::Kind::Up;
        video_.ToPicture(ev.button.x, ev.button.y, e.x, e.y);
        Feed(e);
        return false;
      }
      case SDL_WINDOWEVENT:
        return ev.window.event == SDL_WINDOWEVENT_EXPOSED ||
               ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED;
      default:
        if (notify_event_ != 0 && ev.type == notify_event_) {
          corv::ScriptEvent e;
          e.kind = corv::ScriptEvent::Kind::Notify;
          Feed(e);
        }
        return false;
    }
  }

  void StartLevel(int level) {
    corv::ScriptEvent e;
    e.kind = corv::ScriptEvent::Kind::Level;
    e.key = level;
    Feed(e);
  }

 private:
  // Written before the game acts on it, so a recording keeps the input that crashed the game.
  void Feed(const corv::ScriptEvent& e) {
    if (std::string error; !recorder_.Write(e, error)) Warn(error);
    corv::ApplyEvent(game_, e);
  }

  bool WindowAction(WindowKey key) {
    if (key == WindowKey::Fullscreen) {
      video_.ToggleFullscreen();
      return true;
    }
    if (video_.Fullscreen()) return false;  // fullscreen already shows the largest zoom
    const int zoom = video_.Zoom() + (key == WindowKey::ZoomIn ? 1 : -1);
    if (zoom < 1 || zoom > video_.MaxZoom()) return false;
    video_.SetZoom(zoom);
    if (!settings_path_.empty()) {
      corv::Settings settings;
      settings.zoom = zoom;
      if (std::string error; !corv::SaveSettings(settings_path_, settings, error))
        Warn("cannot keep the zoom: " + error);
    }
    return true;
  }

  corv::Video& video_;
  corv::Game& game_;
  corv::Recorder& recorder_;
  Uint32 notify_event_;
  std::string settings_path_;
};

// The zoom to open with: the command line's, else the one kept from the last time, else the
// display's default; never more than fits.
int StartZoom(const corv::Options& options, const corv::Video& video, const std::string& path) {
  const int max = video.MaxZoom();
  if (options.zoom != 0) {
    if (options.zoom > max)
      Warn("zoom " + std::to_string(options.zoom) + " does not fit the display; using " +
           std::to_string(max));
    return std::min(options.zoom, max);
  }
  corv::Settings settings;
  std::string error;
  if (!path.empty()) {
    switch (corv::LoadSettings(path, settings, error)) {
      case corv::SettingsLoad::Loaded: return std::min(settings.zoom != 0 ? settings.zoom : video.DefaultZoom(), max);
      case corv::SettingsLoad::Broken: Warn("ignoring the settings file " + path + ": " + error); break;
      case corv::SettingsLoad::Missing: break;
    }
  }
  return video.DefaultZoom();
}

int Run(const corv::Options& options, corv::Recorder& recorder, const char* argv0) {
  std::string error;
  corv::Video video;
  if (!video.Open(error)) {
    Warn(error);
    return 1;
  }
  // Text input would only add events the game never reads.
  SDL_StopTextInput();
  const std::string settings_path = corv::SettingsPath(SDL_getenv("XDG_CONFIG_HOME"), SDL_getenv("HOME"));
  video.SetZoom(StartZoom(options, video, settings_path));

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
  if (const std::string exe_dir = corv::ExecutableDir(argv0); !exe_dir.empty()) {
    host.DataDirs.push_back(exe_dir);
    host.DataDirs.push_back(
        (std::filesystem::path(exe_dir) / CORVANTA_DATA_FROM_BIN).lexically_normal().string());
  }
  host.DataDirs.push_back(CORVANTA_DATA_DIR);
  // Once the window is up, a message (the music failing) belongs to it; before, it stands alone.
  SDL_Window* message_parent = nullptr;
  host.ShowError = [&message_parent](const std::string& message) {
    Warn(message);
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Corvanta", message.c_str(), message_parent);
  };
  host.Music = player.get();

  // The game object is large (picture and grids): it lives on the heap.
  auto game = std::make_unique<corv::Game>(std::move(host));
  if (!game->Start()) return 1;
  game->Repaint();
  video.Show();
  message_parent = video.Window();
  video.Present(game->Picture().Pixels());
  std::uint64_t shown = game->Picture().Version();

  Desktop desktop(video, *game, recorder, notify_event, settings_path);
  if (options.level != 0) desktop.StartLevel(options.level);
  SDL_Event ev;
  while (SDL_WaitEvent(&ev) != 0) {
    bool quit = false;
    const bool redraw = desktop.Dispatch(ev, quit);
    if (quit || game->Ended()) return 0;
    if (redraw || game->Picture().Version() != shown) {
      video.Present(game->Picture().Pixels());
      shown = game->Picture().Version();
    }
  }
  Warn(SDL_GetError());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  corv::Options options;
  if (std::string error; !corv::ParseOptions(argc, argv, options, error)) {
    std::fprintf(stderr, "corvanta: %s\n%s", error.c_str(), corv::UsageText().c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(corv::UsageText().c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%s\n", corv::VersionText().c_str());
    return 0;
  }
  corv::Recorder recorder;
  if (std::string error; !options.record.empty() && !recorder.Open(options.record, error)) {
    Warn(error);
    return 2;
  }

  corv::InstallShutdownErrorFilter();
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
  const int status = Run(options, recorder, argv[0]);
  SDL_Quit();
  return status;
}
