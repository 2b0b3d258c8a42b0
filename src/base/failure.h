// The one failure of a run.
//
// Anything that goes wrong once the run has begun (a file that cannot be
// opened, read or written, a screen position out of range, ...) throws a
// Failure. It unwinds to the run sequence, which alone catches it and ends
// the run through ErrorExit. what() is the real cause, and is written to
// standard error once the terminal has been restored.

#ifndef TAMRIX_BASE_FAILURE_H_
#define TAMRIX_BASE_FAILURE_H_

#include <stdexcept>
#include <string>
#include <string_view>

namespace tamrix {

class Failure : public std::runtime_error {
 public:
  explicit Failure(const std::string& cause) : std::runtime_error(cause) {}

  // A file the host refused or failed, with the cause
  // "<subject>: cannot <operation> <host path>: <what is wrong>": the file
  // as the user knows it ("BADKEYS.LST"), what was done to it ("open",
  // "read", "delete" ...), the path the host was given (or the DOS path,
  // where it names no host file; as ShownPath shows it) and the system's own
  // text for the error.
  static Failure Cannot(std::string_view subject, std::string_view operation,
                        std::string_view host_path, std::string_view what);
};

// A path or a variable's value as a message names it: in double quotes where
// a name in it ends in a blank ("C:\WC \"), which would not show otherwise.
std::string ShownPath(std::string_view path);

}  // namespace tamrix

#endif  // TAMRIX_BASE_FAILURE_H_
