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

// What the host's handlers noted (posix/signals.cc, windows/signals.cc): the
// first terminating signal that came, 0 when none did (on Windows SIGINT's
// number for any control event, so that the exit status is 130); and a
// signal's name as Signals gives it ("SIGTERM", "Ctrl-C", "signal N").
int PendingHostSignal();
std::string HostSignalName(int signal_number);

// The requests to end a run that has no terminal of its own (one that draws
// no screen and reads no key): the host's handlers of them, from
// construction to destruction.
class HostSignalWatch final : public Signals {
 public:
  HostSignalWatch();
  ~HostSignalWatch() override;
  HostSignalWatch(const HostSignalWatch&) = delete;
  HostSignalWatch& operator=(const HostSignalWatch&) = delete;

  int Pending() const override { return PendingHostSignal(); }
  std::string Name(int signal_number) const override { return HostSignalName(signal_number); }
};

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_SIGNALS_H_
