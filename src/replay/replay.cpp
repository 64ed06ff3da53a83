/*
 * Joins game creation, event feeding and tracing in one loop and hands the game over.
 */
#include "replay/replay.h"

namespace corv {

std::unique_ptr<Game> RunReplay(const std::vector<ScriptEvent>& events,
                                const NewGameOptions& options,
                                const std::function<void(const std::string&)>& onTrace) {
  std::unique_ptr<Game> game = NewGame(options);
  if (game == nullptr) return nullptr;
  if (onTrace) onTrace(TraceLine(*game, 0));
  // Once the game has ended, the remaining events are neither applied nor traced.
  for (std::size_t i = 0; i < events.size() && !game->Ended(); ++i) {
    ApplyEvent(*game, events[i]);
    if (onTrace) onTrace(TraceLine(*game, static_cast<int>(i + 1)));
  }
  return game;
}

}  // namespace corv
