#pragma once
#include <cstdint>

namespace corv {

// Colour values as the board stores them: 0x00BBGGRR, blue in the high byte.
using Color = std::uint32_t;

constexpr Color clBlack = 0x000000;
constexpr Color clRed = 0x0000FF;
constexpr Color clLime = 0x00FF00;
constexpr Color clYellow = 0x00FFFF;
constexpr Color clBlue = 0xFF0000;
constexpr Color clFuchsia = 0xFF00FF;
constexpr Color clAqua = 0xFFFF00;
constexpr Color clSilver = 0xC0C0C0;
constexpr Color clWhite = 0xFFFFFF;
// What a read outside the picture gives; equals no colour of the game.
constexpr Color clInvalid = 0xFFFFFFFF;

constexpr Color RGB(unsigned r, unsigned g, unsigned b) {
  return (r & 0xFFu) | ((g & 0xFFu) << 8) | ((b & 0xFFu) << 16);
}
constexpr unsigned RedOf(Color c) { return c & 0xFFu; }
constexpr unsigned GreenOf(Color c) { return (c >> 8) & 0xFFu; }
constexpr unsigned BlueOf(Color c) { return (c >> 16) & 0xFFu; }

}  // namespace corv
