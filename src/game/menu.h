#pragma once
#include <array>
#include <cstdint>

#include "game/commands.h"
#include "match/match_state.h"

namespace corv {

// The three mode frames of the title screen. A click counts strictly inside a frame: the white
// frame lines lie on the bounds.
struct MenuFrame {
  int left, right;
  std::uint8_t key;  // the command code of the mode's function key
  GameMode mode;
  std::uint8_t choice;
};
constexpr int kMenuTop = 195;
constexpr int kMenuBottom = 295;
constexpr std::array<MenuFrame, 3> kMenuFrames = {{
    {65, 215, kCmdF1, GameMode::Novice, 1},
    {225, 390, kCmdF2, GameMode::TwoPlayer, 2},
    {400, 565, kCmdF3, GameMode::Advanced, 3},
}};

// F4 starts an Expert match from the title screen, which has no frame for it. It is no game key:
// anywhere else it does nothing, as before the Expert existed.
constexpr int kExpertVirtualKey = 115;
constexpr std::uint8_t kExpertMenuChoice = 4;

}  // namespace corv
