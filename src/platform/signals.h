// Requests to end the run that come from outside it: SIGINT, SIGTERM, SIGHUP
// and SIGQUIT on POSIX, console close and break events on Windows. They are
// only noted when they come; the run looks at them between two records.

#ifndef TAMRIX_PLATFORM_SIGNALS_H_
#define TAMRIX_PLATFORM_SIGNALS_H_

#include <string>

namespace tamrix {

class Signals {
 public:
  virtual ~Signals() = default;

  // 0 when no request came, else the number of the first signal that came.
  virtual int Pending() const = 0;

  // The name of a signal number, for the line on standard error ("SIGTERM").
  virtual std::string Name(int signal_number) const = 0;
};

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_SIGNALS_H_
