#pragma once
#include <cstdint>

namespace corv {

// The computer opponent's grids and working registers.
struct OpponentState {};

}  // namespace corv
