#include "platform/midi_file.h"

#include <fluidsynth.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>

namespace corv {

namespace {

// Far beyond any background tune; keeps a wrong file from being read into memory whole.
constexpr std::uintmax_t kMaxMidiBytes = 8u << 20;

std::uint32_t BigEndian32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// FluidSynth skips a chunk it does not know by the chunk's length read as a signed number: a
// length with the top bit set steps backwards, and the right one has it read that same length
// for ever, which would hang the game. Its reader also goes on wherever the last event of a
// track happens to end. So the check follows the file the way FluidSynth will and passes on only
// files whose every step it can predict: the header, then as many track chunks as the header
// declares, each made of whole events. Where the format leaves FluidSynth's reading open to its
// version (running status right after a meta or system-exclusive event), the file is refused.
class TrackWalker {
 public:
  TrackWalker(const unsigned char* data, std::size_t size) : p_(data), end_(data + size) {}

  bool WholeTrack() {
    bool running_status_allowed = false;
    unsigned channel_status = 0;
    while (p_ < end_) {
      std::uint32_t ignored = 0;
      if (!VarLen(ignored) || p_ == end_) return false;
      unsigned status = *p_;
      if (status < 0x80) {
        // Running status: only straight after a channel message of this same track.
        if (!running_status_allowed) return false;
        status = channel_status;
      } else {
        ++p_;
      }
      if (status == 0xFF) {
        if (p_ == end_) return false;
        const unsigned type = *p_++;
        std::uint32_t length = 0;
        if (!VarLen(length) || !Skip(length)) return false;
        // FluidSynth stops reading a track at its end-of-track event and skips the rest.
        if (type == 0x2F) return true;
        running_status_allowed = false;
      } else if (status == 0xF0) {
        std::uint32_t length = 0;
        if (!VarLen(length) || !Skip(length)) return false;
        running_status_allowed = false;
      } else if (status >= 0xF0) {
        return false;  // system messages other than these two have no place in a file
      } else {
        const unsigned kind = status & 0xF0;
        if (!Skip(kind == 0xC0 || kind == 0xD0 ? 1 : 2)) return false;
        channel_status = status;
        running_status_allowed = true;
      }
    }
    return true;
  }

 private:
  // A variable-length number has at most four bytes, as FluidSynth reads it.
  bool VarLen(std::uint32_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
      if (p_ == end_) return false;
      const unsigned char c = *p_++;
      value = value << 7 | (c & 0x7Fu);
      if ((c & 0x80) == 0) return true;
    }
    return false;
  }
  bool Skip(std::uint32_t n) {
    if (n > static_cast<std::size_t>(end_ - p_)) return false;
    p_ += n;
    return true;
  }

  const unsigned char* p_;
  const unsigned char* end_;
};

bool FluidSynthCanFollow(const std::vector<unsigned char>& data) {
  constexpr std::size_t kHeaderBytes = 14;
  constexpr std::size_t kChunkHeaderBytes = 8;
  const unsigned char* d = data.data();
  if (data.size() < kHeaderBytes || std::memcmp(d, "MThd", 4) != 0 || BigEndian32(d + 4) != 6)
    return false;
  // FluidSynth counts the tracks wrongly past 255 (and plays at most 128 anyway); a division
  // with the top bit set is SMPTE time, which it cannot play; zero ticks per quarter note gives
  // the tune no timing of its own (FluidSynth ignores its tempo and plays it at some speed).
  const unsigned tracks = d[11];
  const unsigned division = unsigned{d[12]} << 8 | d[13];
  if (d[10] != 0 || tracks == 0 || (division & 0x8000) != 0 || division == 0) return false;
  std::size_t at = kHeaderBytes;
  for (unsigned t = 0; t < tracks; ++t) {
    if (data.size() - at < kChunkHeaderBytes || std::memcmp(d + at, "MTrk", 4) != 0) return false;
    const std::uint32_t length = BigEndian32(d + at + 4);
    at += kChunkHeaderBytes;
    if (length > data.size() - at) return false;
    if (!TrackWalker(d + at, length).WholeTrack()) return false;
    at += length;
  }
  return true;
}

// One small synthesiser serves every check, kept for the life of the program: creating and
// deleting FluidSynth's only synthesiser also starts and stops libinstpatch, which loses about
// 2 KB each time, so a silent player that reopens the tune at every M press would keep growing.
fluid_synth_t* CheckingSynth() {
  static fluid_synth_t* const synth = [] {
    fluid_settings_t* settings = new_fluid_settings();
    if (settings == nullptr) return static_cast<fluid_synth_t*>(nullptr);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    fluid_settings_setint(settings, "synth.polyphony", 16);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    fluid_settings_setnum(settings, "synth.sample-rate", 44100);
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    return new_fluid_synth(settings);
  }();
  return synth;
}

struct PlayerDeleter {
  void operator()(fluid_player_t* p) const { delete_fluid_player(p); }
};

// Lets FluidSynth's own player parse the file: it loads a file only once playback has begun, so
// the synthesiser, which has no soundfont, renders as much as the desktop program's sound asks
// for at a time. A file that fails to load leaves the player finished; a tune that is over by
// then would be restarted at every block of sound.
bool FluidSynthLoads(const std::vector<unsigned char>& data) {
  constexpr int kFirstBlockFrames = 1024;
  constexpr int kStepFrames = 64;
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  fluid_synth_t* synth = CheckingSynth();
  if (synth == nullptr) return false;
  bool ok = false;
  {
    std::unique_ptr<fluid_player_t, PlayerDeleter> player(new_fluid_player(synth));
    if (player && fluid_player_add_mem(player.get(), data.data(), data.size()) == FLUID_OK &&
        fluid_player_play(player.get()) == FLUID_OK) {
      float block[2 * kStepFrames];
      for (int done = 0; done < kFirstBlockFrames; done += kStepFrames)
        fluid_synth_write_float(synth, kStepFrames, block, 0, 2, block, 1, 2);
      // The same end test as the audible player's.
      ok = fluid_player_get_status(player.get()) == FLUID_PLAYER_PLAYING &&
           fluid_player_get_current_tick(player.get()) < fluid_player_get_total_ticks(player.get());
    }
  }
  fluid_synth_system_reset(synth);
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
  // C files rather than streams, which the browser build leaves out to stay small.
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    error = "the music file " + path + " cannot be read";
    return false;
  }
  data.resize(static_cast<std::size_t>(size));
  const bool complete = data.empty() || std::fread(data.data(), 1, data.size(), in) == data.size();
  std::fclose(in);
  if (!complete) {
    data.clear();
    error = "the music file " + path + " cannot be read";
    return false;
  }
  if (!FluidSynthCanFollow(data) || !FluidSynthLoads(data)) {
    data.clear();
    error = "the music file " + path + " is not a playable MIDI file";
    return false;
  }
  return true;
}

}  // namespace corv
