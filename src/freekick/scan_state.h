#pragma once
#include <array>
#include <cstdint>

#include "platform/colors.h"

namespace corv {

// Working values and per-direction results of the free-kick direction scan.
struct ScanState {
  std::int32_t RayX = 0, RayY = 0;
  std::uint8_t RaySteps = 0;
  // Indexed by direction 1..8 (slot 0 unused).
  std::array<std::int32_t, 9> RayEndX{}, RayEndY{};
  std::array<std::array<Color, 4>, 9> RayUnder{};
};

}  // namespace corv
