/*
 * Turns one pixel colour into its grid character by exact match.
 */
#include "opponent/grid.h"

#include "platform/colors.h"

namespace corv {

char ColourChar(std::uint32_t colour) {
  switch (colour) {
    case clLime: return kLimePoint;
    case clSilver: return kFreePoint;
    case clBlue: return kBorderPoint;
    case clAqua: return kAquaPoint;
    // Black falls here too: its '0' equals kOpenCentre.
    default: return kOtherPoint;
  }
}

}  // namespace corv
