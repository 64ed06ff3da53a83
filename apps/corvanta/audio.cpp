#include "audio.h"

#include <SDL.h>

#include <string>

#include "platform/fluid_player.h"

namespace corv {

namespace {

// The FluidSynth player heard through an SDL audio device. The device is opened at the first
// Play, so a game that never plays music never touches the sound system.
class DesktopMusicPlayer : public MusicPlayer {
 public:
  explicit DesktopMusicPlayer(std::uint32_t notify_event)
      : notify_event_(notify_event), fluid_([this] { AnnounceEnd(); }) {}

  ~DesktopMusicPlayer() override {
    // Stop the audio thread before the player it pulls from goes away.
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    if (audio_started_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool Open(std::string& error) override {
    fluid_.SetFileName(FileName());
    return fluid_.Open(error);
  }

  bool Play(std::string& error) override {
    if (!OpenDevice(error)) return false;
    if (!fluid_.Play(error)) return false;
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  void Close() override {
    if (device_ != 0) SDL_PauseAudioDevice(device_, 1);
    fluid_.Close();
  }

 private:
  static void Pull(void* self, Uint8* stream, int len) {
    const int frames = len / static_cast<int>(2 * sizeof(float));
    static_cast<DesktopMusicPlayer*>(self)->fluid_.Render(reinterpret_cast<float*>(stream), frames);
  }

  bool OpenDevice(std::string& error) {
    if (device_ != 0) return true;
    if (!audio_started_) {
      if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = std::string("there is no audio output (") + SDL_GetError() + ")";
        return false;
      }
      audio_started_ = true;
    }
    SDL_AudioSpec want{};
    want.freq = FluidPlayer::kSampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = &DesktopMusicPlayer::Pull;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts, so the callback always gets what the synthesiser makes.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      error = std::string("the audio output cannot be opened (") + SDL_GetError() + ")";
      return false;
    }
    return true;
  }

  // Runs on the audio thread (end of the tune) or in Close: only posts an event, which the main
  // loop hands to the game on the window's thread.
  void AnnounceEnd() {
    if (notify_event_ == 0 || notify_event_ == static_cast<std::uint32_t>(-1)) return;
    SDL_Event event{};
    event.type = notify_event_;
    SDL_PushEvent(&event);
  }

  std::uint32_t notify_event_;
  FluidPlayer fluid_;
  SDL_AudioDeviceID device_ = 0;
  bool audio_started_ = false;
};

}  // namespace

std::unique_ptr<MusicPlayer> CreateDesktopMusicPlayer(std::uint32_t notify_event) {
  return std::make_unique<DesktopMusicPlayer>(notify_event);
}

}  // namespace corv
