#include "platform/midi_file.h"

#include <fluidsynth.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <system_error>

namespace corv {

namespace {

// Far beyond any background tune; keeps a wrong file from being read into memory whole.
constexpr std::uintmax_t kMaxMidiBytes = 8u << 20;

struct SettingsDeleter {
  void operator()(fluid_settings_t* s) const { delete_fluid_settings(s); }
};
struct SynthDeleter {
  void operator()(fluid_synth_t* s) const { delete_fluid_synth(s); }
};
struct PlayerDeleter {
  void operator()(fluid_player_t* p) const { delete_fluid_player(p); }
};

// Lets FluidSynth's own player parse the file: it loads a file only once playback has begun, so
// a small synthesiser without a soundfont renders one block. A file that fails to load (or whose
// tracks all end at once) leaves the player finished.
bool FluidSynthLoads(const std::vector<unsigned char>& data) {
  std::unique_ptr<fluid_settings_t, SettingsDeleter> settings(new_fluid_settings());
  if (!settings) return false;
  fluid_settings_setint(settings.get(), "synth.reverb.active", 0);
  fluid_settings_setint(settings.get(), "synth.chorus.active", 0);
  fluid_settings_setint(settings.get(), "synth.polyphony", 16);
  fluid_settings_setstr(settings.get(), "player.timing-source", "sample");
  std::unique_ptr<fluid_synth_t, SynthDeleter> synth(new_fluid_synth(settings.get()));
  if (!synth) return false;
  bool ok = false;
  {
    std::unique_ptr<fluid_player_t, PlayerDeleter> player(new_fluid_player(synth.get()));
    if (!player || fluid_player_add_mem(player.get(), data.data(), data.size()) != FLUID_OK ||
        fluid_player_play(player.get()) != FLUID_OK)
      return false;
    float block[2 * 64];
    fluid_synth_write_float(synth.get(), 64, block, 0, 2, block, 1, 2);
    ok = fluid_player_get_status(player.get()) == FLUID_PLAYER_PLAYING &&
         fluid_player_get_total_ticks(player.get()) > 0;
  }
  return ok;
}

}  // namespace

void QuietFluidSynthLog() {
  static const bool done = [] {
    for (int level : {FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, nullptr, nullptr);
    return true;
  }();
  (void)done;
}

bool LoadMidiFile(const std::string& path, std::vector<unsigned char>& data, std::string& error) {
  QuietFluidSynthLog();
  data.clear();
  std::error_code ec;
  const std::filesystem::file_status st = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(st)) {
    error = "the music file " + path + " is missing";
    return false;
  }
  if (!std::filesystem::is_regular_file(st)) {
    error = "the music file " + path + " cannot be read (not a regular file)";
    return false;
  }
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) {
    error = "the music file " + path + " cannot be read";
    return false;
  }
  if (size > kMaxMidiBytes) {
    error = "the music file " + path + " is not a MIDI file (far too large)";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "the music file " + path + " cannot be read";
    return false;
  }
  data.resize(static_cast<std::size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(size))) {
    data.clear();
    error = "the music file " + path + " cannot be read";
    return false;
  }
  if (!fluid_is_midifile(path.c_str()) || !FluidSynthLoads(data)) {
    data.clear();
    error = "the music file " + path + " is not a playable MIDI file";
    return false;
  }
  return true;
}

}  // namespace corv
