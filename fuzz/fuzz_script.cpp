// Any script either is rejected with a line number, or plays through the game's own handlers
// without crashing or hanging.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/game_access.h"
#include "replay/new_game.h"

namespace {

// Enough events to reach deep states (rallies, free kicks, goals) while keeping a run cheap.
constexpr std::size_t kMaxEvents = 200;

// Start-up loads pictures from disk; do it once and copy the started game for every input.
const corv::Game& StartedGame() {
  static const std::unique_ptr<corv::Game> started = [] {
    corv::NewGameOptions o;
    o.assetsDir = CORVANTA_SOURCE_DIR "/assets";
    auto game = corv::NewGame(o);
    if (game == nullptr) std::abort();
    // The Expert's choices need not be strong here, only every path of its play quick to reach.
    corv::GameTestAccess::ExpertOf(*game).Search.NodeBudget = 2000;
    return game;
  }();
  return *started;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<corv::ScriptEvent> events;
  std::string error;
  if (!corv::ParseScript(text, events, error)) {
    if (error.rfind("line ", 0) != 0) std::abort();
    return 0;
  }
  static auto game = std::make_unique<corv::Game>(StartedGame());
  *game = StartedGame();
  for (std::size_t i = 0; i < events.size() && i < kMaxEvents && !game->Ended(); ++i) {
    corv::ApplyEvent(*game, events[i]);
    if (corv::GameTestAccess::LastCallStations(*game) > corv::Game::kMaxStationsPerCall) std::abort();
  }
  return 0;
}
