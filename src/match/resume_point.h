#pragma once
#include <cstdint>

namespace corv {

// Where the turn engine picks the flow up within a call: what happens next.
enum class ResumePoint : std::uint8_t {
  Input,             // the normal flow: wait for the next input
  NoStep,            // the input was no step (a cursor key, a refused confirm)
  ShowSide,          // back to the corner pictures for the side to move
  BallFree,          // the blocked-ball test found a free neighbour
  TakeFreeKick,      // a confirm on a landing point: play the person's free kick
  TestBlocked,       // the computer moved: test whether the lime side is blocked
  GoalScored,        // a goal: show the score and end the rally
  ComputerTurn,      // the computer plays its turn
  ComputerTurnDone,  // the computer's full turn is over
};

}  // namespace corv
