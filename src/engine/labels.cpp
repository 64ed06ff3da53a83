/*
 * Maps each route label to fixed text through a switch; a value outside the enumeration falls past
 * it and reads "0", just like Zero.
 */
#include "engine/labels.h"

namespace corv {

const char* LabelText(Label l) {
  switch (l) {
    case Label::Zero: return "0";
    case Label::Flag7: return "flag7";
    case Label::Metka1: return "metka1";
    case Label::Metka3: return "metka3";
    case Label::Metka4: return "metka4";
    case Label::Metka5: return "metka5";
    case Label::Metka6: return "metka6";
    case Label::Corb0: return "corb0";
    case Label::Corb1: return "corb1";
  }
  return "0";
}

}  // namespace corv
