#pragma once
#include <cstdint>

namespace corv {

// Route labels of the turn engine: where the flow resumes within one call.
enum class Label : std::uint8_t { Zero, Flag7, Metka1, Metka3, Metka4, Metka5, Metka6, Corb0, Corb1 };

// The label's own text ("0", "flag7", "metka1", ...), as traces report it.
const char* LabelText(Label l);

}  // namespace corv
