// The error exit: the one way a failed run ends. Shows the step text as a bar on row 5, in blinking
// yellow on red.

#ifndef TAMRIX_RUN_ERROR_EXIT_H_
#define TAMRIX_RUN_ERROR_EXIT_H_

#include "run/run_state.h"

namespace tamrix {

// Shows the bar " ERROR: <step> "
// centred about column 36 of row 5 after a bell, and sets colour 7 on 0.
void ErrorExit(RunState& state);

}  // namespace tamrix

#endif  // TAMRIX_RUN_ERROR_EXIT_H_
