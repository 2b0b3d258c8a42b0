// The error exit: the one way a failed run ends. Closes every open file and
// shows the step text as a bar on row 5, in blinking yellow on red.

#ifndef TAMRIX_RUN_ERROR_EXIT_H_
#define TAMRIX_RUN_ERROR_EXIT_H_

#include "run/run_state.h"

namespace tamrix {

// Closes the file database if it is open, shows the bar " ERROR: <step> "
// centred about column 36 of row 5 after a bell, and sets colour 7 on 0.
void ErrorExit(RunState& state);

}  // namespace tamrix

#endif  // TAMRIX_RUN_ERROR_EXIT_H_
