#pragma once
#include <string>

#include "platform/canvas.h"

namespace corv {

// Writes the picture as a 641 x 481 RGB PNG. False when the file cannot be written.
bool WritePng(const Canvas& canvas, const std::string& path);

}  // namespace corv
