#include "run/error_exit.h"

#include <string>

namespace tamrix {

void ErrorExit(RunState& state) {
  // Every file is closed by the stage that opened it as the failure unwinds,
  // the database by the run state's end.
  Console& console = state.console;
  const std::string& step = state.step_message;
  console.MoveCursor(5, RoundHalfEven(36.0 - static_cast<double>(step.size()) / 2.0));
  console.SetColour(30, 4);
  console.PrintText("\a ERROR: " + step + " \n");
  console.EndLine();
  console.SetColour(7, 0);
}

}  // namespace tamrix
