// What the terminal tells the run when it is finished, the same on every
// platform.

#ifndef TAMRIX_PLATFORM_TERMINAL_END_H_
#define TAMRIX_PLATFORM_TERMINAL_END_H_

#include <string>
#include <vector>

namespace tamrix {

struct TerminalEnd {
  // Why the final screen, written as text to standard output, did not get
  // there: a full disk, an I/O error, a file grown past its limit. Empty when
  // it was written, when it was not to be written, or when the reader had
  // stopped reading (a closed pipe), which is no failure.
  std::string output_error;
  // What standard error should say about how the screen was shown.
  std::vector<std::string> notices;
};

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_TERMINAL_END_H_
