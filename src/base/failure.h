// The one failure of a run.
//
// Anything that goes wrong once the run has begun (a file that cannot be
// opened, read or written, a screen position out of range, ...) throws a
// Failure. It unwinds to the run sequence, which alone catches it and ends
// the run through ErrorExit. what() is the real cause, in the form
// "<file>: <operation> <host path>: <OS error>", and is written to standard
// error once the terminal has been restored.

#ifndef TAMRIX_BASE_FAILURE_H_
#define TAMRIX_BASE_FAILURE_H_

#include <stdexcept>
#include <string>

namespace tamrix {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& cause) : std::runtime_error(cause) {}
};

}  // namespace tamrix

#endif  // TAMRIX_BASE_FAILURE_H_
