#pragma once
#include <string_view>

#include "platform/colors.h"

namespace corv {

class Canvas;

// Draws text into a canvas. A point is 96/72 pixels.
class TextRenderer {
 public:
  virtual ~TextRenderer() = default;
  // Paints `text` with its upper-left corner at (x, y): an opaque box in `back` as large as the
  // text's cell, and the glyphs over it in `fore`.
  virtual void Draw(Canvas& canvas, int x, int y, std::string_view text, int point_size,
                    Color fore, Color back) const = 0;
};

// The renderer for the font shipped with the game (compiled into the program).
const TextRenderer& ShippedFont();

}  // namespace corv
