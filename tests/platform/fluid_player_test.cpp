#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/fluid_player.h"

namespace corv {
namespace {

const std::string kTune = std::string(CORVANTA_SOURCE_DIR) + "/assets/corvanti.mid";

// The render tests need the soundfont; a machine without it must fail here, not pass quietly.
void RequireSoundFont() {
  ASSERT_TRUE(std::filesystem::exists(SoundFontPath()))
      << "the General MIDI soundfont " << SoundFontPath()
      << " is missing: install timgm6mb-soundfont (or set CORVANTA_SOUNDFONT)";
}

std::vector<float> Render(FluidPlayer& p, int frames) {
  std::vector<float> out(2 * static_cast<std::size_t>(frames));
  for (int done = 0; done < frames; done += 512)
    p.Render(out.data() + 2 * done, std::min(512, frames - done));
  return out;
}

double Rms(const std::vector<float>& s) {
  double sum = 0;
  for (float v : s) sum += double(v) * v;
  return std::sqrt(sum / static_cast<double>(s.size()));
}

struct Counted {
  std::atomic<int> ends{0};
  FluidPlayer player{[this] { ++ends; }};
};

TEST(FluidPlayer, ShippedTuneSoundsEndsOnTimeAndRestartsFromTheBeginning) {
  ASSERT_NO_FATAL_FAILURE(RequireSoundFont());
  Counted c;
  EXPECT_FALSE(c.player.SynthLoaded()) << "nothing is loaded before the first Open";
  c.player.SetFileName(kTune);
  std::string error;
  ASSERT_TRUE(c.player.Open(error)) << error;
  EXPECT_TRUE(c.player.SynthLoaded());
  ASSERT_TRUE(c.player.Play(error)) << error;

  const int rate = FluidPlayer::kSampleRate;
  const std::vector<float> first = Render(c.player, 4 * rate);
  const double level = Rms(first);
  std::printf("rms of the first 4 s: %.4f (%.1f dBFS)\n", level, 20 * std::log10(level));
  EXPECT_GT(level, 0.02) << "the tune should be clearly audible";
  EXPECT_LT(level, 0.5) << "and not clip";

  // The tune lasts one minute (28 bars at 112 beats a minute); its end is reported once.
  int rendered = 4 * rate;
  while (c.ends == 0 && rendered < 70 * rate) {
    Render(c.player, rate / 10);
    rendered += rate / 10;
  }
  EXPECT_EQ(c.ends, 1);
  EXPECT_NEAR(rendered / double(rate), 60.0, 0.3);
  Render(c.player, rate);
  EXPECT_EQ(c.ends, 1) << "reported once";

  // A restart as the game does it (Open, Play) sounds like the first start. Not to the bit: the
  // synthesiser's voices keep traces of the last playback (about 1 % of the level).
  ASSERT_TRUE(c.player.Open(error)) << error;
  ASSERT_TRUE(c.player.Play(error)) << error;
  const std::vector<float> again = Render(c.player, 4 * rate);
  std::vector<float> diff(first.size());
  for (std::size_t i = 0; i < diff.size(); ++i) diff[i] = again[i] - first[i];
  std::printf("restart differs from the first start by %.2f %% rms\n", 100 * Rms(diff) / level);
  EXPECT_LT(Rms(diff), 0.05 * level);
  EXPECT_EQ(c.ends, 1);
}

TEST(FluidPlayer, OnlyCloseReportsABrokenOffPlayback) {
  ASSERT_NO_FATAL_FAILURE(RequireSoundFont());
  Counted c;
  c.player.SetFileName(kTune);
  std::string error;
  ASSERT_TRUE(c.player.Open(error) && c.player.Play(error)) << error;
  Render(c.player, 4096);
  ASSERT_TRUE(c.player.Open(error) && c.player.Play(error)) << error;  // superseded, not ended
  EXPECT_EQ(c.ends, 0);
  c.player.Close();
  EXPECT_EQ(c.ends, 1);
  c.player.Close();
  EXPECT_EQ(c.ends, 1);
  std::vector<float> after = Render(c.player, 1024);
  EXPECT_EQ(Rms(after), 0.0) << "silent once closed";
  EXPECT_FALSE(c.player.Play(error)) << "nothing open";
}

// Both players judge a file alike; only the audible one needs the soundfont.
TEST(FluidPlayer, OpenFailsClearlyForBadFilesAndAMissingSoundFont) {
  ASSERT_NO_FATAL_FAILURE(RequireSoundFont());
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("corvanta-midi-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "folder.mid");
  std::ofstream(dir / "empty.mid").flush();
  std::ofstream(dir / "text.mid") << "MThd but then nothing useful";
  {  // a valid header and a track that ends at once: nothing to play
    const char bytes[] = "MThd\0\0\0\6\0\0\0\1\1\xe0MTrk\0\0\0\4\0\xff\x2f\0";
    std::ofstream(dir / "silent.mid", std::ios::binary).write(bytes, sizeof bytes - 1);
  }
  // A header for one track at 480 ticks per quarter note, and one note lasting a quarter.
  const std::string header("MThd\0\0\0\6\0\1\0\1\1\xe0", 14);
  const std::string note("\0\x90\x40\x40\x83\x60\x80\x40\0\0\xff\x2f\0", 13);
  const auto write = [&](const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  };
  write("note.mid", header + std::string("MTrk\0\0\0\x0d", 8) + note);
  // An unknown chunk whose length reads as -4 once had the synthesiser's reader go back to that
  // same length for ever.
  write("backwards.mid", header + std::string("XXXX\xff\xff\xff\xfc", 8) +
                             std::string("MTrk\0\0\0\x0d", 8) + note);
  // One microsecond per quarter note: over within the first block of sound.
  write("instant.mid", header + std::string("MTrk\0\0\0\x14\0\xff\x51\x03\0\0\x01", 15) + note);
  std::string no_division = header + std::string("MTrk\0\0\0\x0d", 8) + note;
  no_division[12] = no_division[13] = '\0';
  write("nodivision.mid", no_division);
  // The end-of-track event runs past the end of its chunk.
  write("overrun.mid", header + std::string("MTrk\0\0\0\x0c", 8) + note);
  {  // the shipped tune cut in half
    std::ifstream in(kTune, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(dir / "cut.mid", std::ios::binary) << all.substr(0, all.size() / 2);
  }
  struct Case {
    std::string path;
    const char* message;  // nullptr: opens
  };
  const std::string d = dir.string();
  for (const Case& c : {Case{kTune, nullptr}, Case{d + "/none.mid", "is missing"},
                        Case{d + "/folder.mid", "cannot be read"},
                        Case{d + "/empty.mid", "not a playable MIDI"},
                        Case{d + "/text.mid", "not a playable MIDI"},
                        Case{d + "/silent.mid", "not a playable MIDI"},
                        Case{d + "/cut.mid", "not a playable MIDI"},
                        Case{d + "/note.mid", nullptr},
                        Case{d + "/backwards.mid", "not a playable MIDI"},
                        Case{d + "/instant.mid", "not a playable MIDI"},
                        Case{d + "/nodivision.mid", "not a playable MIDI"},
                        Case{d + "/overrun.mid", "not a playable MIDI"}}) {
    SCOPED_TRACE(c.path);
    FluidPlayer audible([] {});
    SilentPlayer silent;
    for (MusicPlayer* p : {static_cast<MusicPlayer*>(&audible), static_cast<MusicPlayer*>(&silent)}) {
      p->SetFileName(c.path);
      std::string error;
      const bool ok = p->Open(error);
      EXPECT_EQ(ok, c.message == nullptr) << error;
      if (c.message != nullptr) {
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
      }
    }
    EXPECT_EQ(audible.SynthLoaded(), c.message == nullptr) << "only a good file loads the soundfont";
  }
  std::filesystem::remove_all(dir);

  const char* was = std::getenv("CORVANTA_SOUNDFONT");
  const std::string saved = was != nullptr ? was : "";
  ::setenv("CORVANTA_SOUNDFONT", (d + "/nowhere.sf2").c_str(), 1);
  FluidPlayer audible([] {});
  audible.SetFileName(kTune);
  std::string error;
  EXPECT_FALSE(audible.Open(error));
  if (was != nullptr)
    ::setenv("CORVANTA_SOUNDFONT", saved.c_str(), 1);
  else
    ::unsetenv("CORVANTA_SOUNDFONT");
  EXPECT_NE(error.find(d + "/nowhere.sf2 is missing"), std::string::npos) << error;
  EXPECT_NE(error.find("timgm6mb-soundfont"), std::string::npos) << error;
  EXPECT_TRUE(audible.Open(error)) << "tries again: " << error;
}

}  // namespace
}  // namespace corv
