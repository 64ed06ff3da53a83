#include "shell/form.h"

namespace corv {

// Stand-in until the computer plays: no kick, the lime side moves next.
void TForm1::dfutm64() {
  Side = kLime;
  ComputerOutcome = 0;
}

}  // namespace corv
