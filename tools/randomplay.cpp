// Writes a random but reproducible input script: corvanta-randomplay MODE SEED COUNT
// MODE is novice, two or advanced. Used to make regression replays and benchmark corpora.
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

#include "replay/random_input.h"
#include "replay/new_game.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: corvanta-randomplay novice|two|advanced SEED COUNT\n";
    return 2;
  }
  const std::string mode = argv[1];
  const int key = mode == "novice" ? 112 : (mode == "two" ? 113 : (mode == "advanced" ? 114 : 0));
  if (key == 0) {
    std::cerr << "corvanta-randomplay: unknown mode " << mode << "\n";
    return 2;
  }
  corv::NewGameOptions options;
  options.assetsDir = CORVANTA_SOURCE_DIR "/assets";
  const std::unique_ptr<corv::Game> game = corv::NewGame(options);
  if (game == nullptr) return 2;
  corv::Rng rng(std::strtoull(argv[2], nullptr, 10));
  const long count = std::strtol(argv[3], nullptr, 10);
  std::cout << "# random " << mode << " play, seed " << argv[2] << "\n";
  for (long i = 0; i < count && !game->Ended(); ++i) {
    const corv::ScriptEvent ev = corv::RandomEvent(*game, rng, key, /*leave=*/false);
    std::cout << corv::FormatEvent(ev) << "\n";
    corv::ApplyEvent(*game, ev);
  }
  return 0;
}
