# Writes the font as a C++ byte array (cmake -DFONT_FILE=... -DOUT=... -P embed_font.cmake).
# WebAssembly objects cannot take the native build's assembler include, so the browser build
# compiles the same bytes from source.
file(READ "${FONT_FILE}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
       "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.tmp" "// Generated from ${FONT_FILE}: the shipped font, compiled into the game.
#include <cstddef>

namespace corv {
namespace {
alignas(16) const unsigned char kFont[${size}] = {
${bytes}};
}  // namespace
const unsigned char* EmbeddedFontData() { return kFont; }
std::size_t EmbeddedFontSize() { return sizeof kFont; }
}  // namespace corv
")
file(RENAME "${OUT}.tmp" "${OUT}")
