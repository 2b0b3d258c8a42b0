// The console's display, keyboard and signals on a POSIX terminal.
//
// The 80x25 cells are drawn in the top-left of the terminal by absolute
// positioning, by diff, at a capped frame rate, as code page 437 glyphs in
// UTF-8 (plain ASCII when the locale is not UTF-8), with 16-colour SGR.
// When standard output is not a terminal nothing is drawn during the run and
// Finish writes the final screen as 25 lines of UTF-8 text; on a terminal
// whose TERM is "dumb" the same, with the glyphs of the locale, and never an
// escape sequence or a bell. Keys come from standard input when it is a
// terminal (raw mode), or, with keys_from_stdin, from its bytes whatever it
// is; otherwise no key ever comes.
//
// Job control: a stop (Ctrl-Z) hands the terminal back first. Whenever the
// process is in the background (continued there, or started there) it
// neither draws nor reads nor sets modes: it asks the terminal, which stops
// it until a shell brings it to the foreground. It then takes the terminal
// again (raw mode, hidden cursor, the whole screen drawn anew), whether or
// not a SIGCONT came with it.
//
// A poll asks the terminal for keys only when some may have come (see
// platform/input_look.h), so that a poll per record costs no system call.
// Frames during the run go out through a descriptor of the program's own on
// the terminal, in non-blocking mode, so that a terminal slow to read never
// holds the run up: what the terminal has not taken of a frame is sent
// before anything else, at the next chance; a frame that finds the terminal
// still busy with the last one is left out, and the next one sent is the
// difference from the screen the terminal has. Before a wait for a key and
// at the end the whole screen goes out, waiting for the terminal as long as
// it takes, unless a terminating signal comes (a terminal that never reads
// would hold the run for ever): at the end the rest of the screen is then
// left out, the sequence the terminal has half of finished and the terminal
// handed back as far as it takes the bytes at once. A terminal that fails a
// write (EIO once it hung up) is written no more. Standard input and output
// keep their flags.

#ifndef TAMRIX_PLATFORM_POSIX_TERMINAL_H_
#define TAMRIX_PLATFORM_POSIX_TERMINAL_H_

#include <memory>
#include <string>

#include "console/screen.h"
#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/posix/calls.h"
#include "platform/terminal.h"

namespace tamrix {

class PosixTerminal : public Terminal {
 public:
  explicit PosixTerminal(const TerminalOptions& options);
  // With the time told by `clock`, which must outlive the terminal.
  PosixTerminal(const TerminalOptions& options, const Clock& clock);
  // With the time told by `clock`, TERM and the locale read from `env`
  // (both must outlive the terminal), and the system calls of `calls`.
  PosixTerminal(const TerminalOptions& options, const Clock& clock, const Environment& env,
                PosixCalls calls);
  // Restores the terminal if Finish was not called.
  ~PosixTerminal() override;

  PosixTerminal(const PosixTerminal&) = delete;
  PosixTerminal& operator=(const PosixTerminal&) = delete;

  // Installs the signal handlers, enters raw mode when standard input is a
  // terminal and hides the cursor when standard output is one.
  void Start() override;

  // Shows `cells` at once (or writes them as the 25 lines of text), then
  // restores the terminal: its modes, the colours, the cursor shown and left
  // on row 25, column 1. Nothing goes to a terminal that the run does not
  // have (in the background). Says whether the screen or the text could not
  // be written (and the signal that ended a wait for the terminal), and,
  // when a frame was drawn on a terminal smaller than 80x25, a notice.
  TerminalEnd Finish(const ScreenCells& cells) override;

  void Bell() override;
  void Invalidate() override;
  void Present(const ScreenCells& cells, bool now) override;

  std::string Poll() override;
  std::string Wait() override;

  int Pending() const override;
  std::string Name(int signal_number) const override;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_POSIX_TERMINAL_H_
