#pragma once
#include <array>
#include <cstdint>

namespace corv {

// Command codes the key table gives. They are PC keyboard scan codes (the arrows 'H', 'P', 'K',
// 'M'; F1 to F3 ';', '<', '='), except Enter, Esc and Space, which keep their character codes,
// and the music key, which has a code of its own.
constexpr std::uint8_t kCmdEnter = 13;
constexpr std::uint8_t kCmdEsc = 27;
constexpr std::uint8_t kCmdSpace = 32;
constexpr std::uint8_t kCmdUp = 'H';
constexpr std::uint8_t kCmdDown = 'P';
constexpr std::uint8_t kCmdLeft = 'K';
constexpr std::uint8_t kCmdRight = 'M';
constexpr std::uint8_t kCmdS = 'S';
constexpr std::uint8_t kCmdF1 = ';';
constexpr std::uint8_t kCmdF2 = '<';
constexpr std::uint8_t kCmdF3 = '=';
constexpr std::uint8_t kCmdMusic = 183;

struct KeyEntry {
  int virtualKey;
  std::uint8_t command;
};

// Virtual keys the game knows and the command codes they give.
constexpr std::array<KeyEntry, 12> kKeyTable = {{
    {13, kCmdEnter}, {27, kCmdEsc}, {32, kCmdSpace}, {37, kCmdLeft}, {38, kCmdUp},
    {39, kCmdRight}, {40, kCmdDown}, {83, kCmdS}, {112, kCmdF1}, {113, kCmdF2},
    {114, kCmdF3}, {77, kCmdMusic},
}};

}  // namespace corv
