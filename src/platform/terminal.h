// The host's terminal as the run sees it: the console's display and
// keyboard, the requests to end the run that come from outside, and the
// start and finish that take the terminal and hand it back.

#ifndef TAMRIX_PLATFORM_TERMINAL_H_
#define TAMRIX_PLATFORM_TERMINAL_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/cell_grid.h"
#include "base/clock.h"
#include "platform/signals.h"

namespace tamrix {

// How the program's terminal is set up, the same on every host.
struct TerminalOptions {
  // Keys are the bytes of standard input even when it is a file or a pipe.
  bool keys_from_stdin = false;
};

// What the terminal tells the run when it is finished, the same on every
// host.
struct TerminalEnd {
  // Why the final screen, written as text to standard output, did not get
  // there: a full disk, an I/O error, a file grown past its limit. Empty when
  // it was written, when it was not to be written, or when the reader had
  // stopped reading (a closed pipe), which is no failure.
  std::string output_error;
  // What standard error should say about how the screen was shown.
  std::vector<std::string> notices;
  // The terminating signal that ended a wait for the terminal to take the
  // final screen (a terminal that does not read), 0 when none did: the run
  // ends by it.
  int signal = 0;

  // The final screen is not there: its write failed with `error_text` (the
  // host's words for the error).
  void Unwritten(std::string_view error_text);
  // The final screen is not there whole: `signal` ended the wait for a
  // terminal that was not taking it.
  void NotTaken(int signal);
};

// The host's terminal as the run sees it, declared once for every host and
// defined by the one built for (posix/terminal.cc, windows/terminal.cc,
// whose headers say what it draws and reads).
class HostTerminal final : public Display, public Keyboard, public Signals {
 public:
  // The host's state of the terminal.
  struct Host;

  explicit HostTerminal(const TerminalOptions& options);
  // With the time told by `clock`, which must outlive the terminal.
  HostTerminal(const TerminalOptions& options, const Clock& clock);
  // Of a state the host's own code made (with the system calls of a test).
  explicit HostTerminal(std::unique_ptr<Host> host);
  // Hands the terminal back if Finish was not called.
  ~HostTerminal() override;

  HostTerminal(const HostTerminal&) = delete;
  HostTerminal& operator=(const HostTerminal&) = delete;

  // Takes the terminal for the run: the handlers of the signals (or control
  // events), the input and output modes, the cursor hidden. A second call
  // does nothing.
  void Start();

  // Shows `cells` at once (or writes them as the 25 lines of text when
  // standard output is no terminal), then hands the terminal back as it was
  // found: its modes, the colours, the cursor shown and left on row 25,
  // column 1; keys typed and not read are discarded. Says whether the text
  // could not be written, and what standard error should say about the
  // screen. Only the first call does anything, and it starts the terminal
  // first if need be.
  TerminalEnd Finish(const CellGrid& cells);

  // Hands the terminal back at once, without the final screen; Finish does
  // nothing afterwards.
  void Abandon();

  // Frames and keys come only between Start and the end.
  void Bell() override;
  void Invalidate() override;
  void Present(const CellGrid& cells, Presentation presentation) override;
  bool FrameDue() override;

  Key Poll() override;
  Key Wait() override;
  bool KeysMayCome() const override;

  int Pending() const override;
  std::string Name(int signal_number) const override;

 private:
  enum class Phase { kNew, kStarted, kFinished };

  // The host's halves of the calls above, made only between Start and the
  // end; Leave and LeaveNow once each, as the end.
  void Take();
  TerminalEnd Leave(const CellGrid& cells);
  void LeaveNow();
  void Show(const CellGrid& cells, Presentation presentation);
  bool Due();
  Key Read(bool wait);
  bool Tended() const;

  std::unique_ptr<Host> host_;
  Phase phase_ = Phase::kNew;
};

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_TERMINAL_H_
