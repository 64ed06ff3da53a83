#include "shell/form.h"

namespace corv {

// Stand-in until the computer plays: no goal, turn complete.
void TForm1::dfutm54() {
  ComputerOutcome = 0;
  ComputerTurnComplete = 1;
}

void TForm1::dfutm74() {}

}  // namespace corv
