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
// platform/input_query_pacer.h), so that a poll per record costs no system
// call.
// Frames during the run go out through a descriptor of the program's own on
// the terminal, in non-blocking mode, so that a terminal slow to read never
// holds the run up: what the terminal has not taken of a frame is sent
// before anything else, at the next chance; a frame that finds the terminal
// still busy with the last one is left out, and the next one sent is the
// difference from the screen the terminal has. Before a wait for a key and
// at the end the whole screen goes out, waiting for the terminal as long as
// it takes, unless a terminating signal comes. The signal that ended the run
// does not end the wait at the end: a further one does, or a second in which
// the terminal takes no byte (a terminal that never reads would hold the run
// for ever); the rest of the screen is then left out, the sequence the
// terminal has half of finished and the terminal handed back as far as it
// takes the bytes at once. A terminal that fails a
// write (EIO once it hung up) is written no more. Standard input and output
// keep their flags.

#ifndef TAMRIX_PLATFORM_POSIX_TERMINAL_H_
#define TAMRIX_PLATFORM_POSIX_TERMINAL_H_

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/posix/calls.h"
#include "platform/terminal.h"

namespace tamrix {

// A terminal with the time told by `clock`, TERM and the locale read from
// `env` (both must outlive it), and the system calls of `calls` (a copy of
// posix_calls, or one a test changed).
HostTerminal PosixTerminalWith(const TerminalOptions& options, const Clock& clock,
                               const Environment& env, PosixCalls calls);

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_POSIX_TERMINAL_H_
