#include "run/error_exit.h"

#include <string>

#include "run/start_screen.h"

namespace tamrix {

void ErrorExit(RunState& state) {
  // Every other file is closed by the stage that opened it as the failure
  // unwinds; the database lives from its opening to the end of the pass. A
  // failure to close it now changes nothing of what is shown.
  state.database.file.reset();

  Console& console = state.console;
  const std::string& step = state.step_message;
  console.MoveCursor(5, RoundHalfEven(36.0 - static_cast<double>(step.size()) / 2.0));
  console.SetColour(30, 4);
  console.PrintText("\a ERROR: " + step + " \n");
  console.EndLine();
  console.SetColour(7, 0);
}

}  // namespace tamrix
