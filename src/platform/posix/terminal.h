// The host's terminal on POSIX: the 80x25 cells drawn in the top-left of
// the terminal by difference, as code page 437 glyphs in UTF-8 (plain ASCII
// when the locale is not UTF-8) with 16-colour SGR; keys from standard input
// in raw mode when it is a terminal, or, with keys_from_stdin, its bytes
// whatever it is; job control and resizes followed. Standard output that is
// no terminal, or a terminal whose TERM is "dumb", gets the final screen as
// 25 lines of text and never an escape sequence or a bell. Frames go out
// through a non-blocking descriptor of the run's own, so that a terminal
// slow to read never holds the run up; standard input and output keep their
// flags.

#ifndef TAMRIX_PLATFORM_POSIX_TERMINAL_H_
#define TAMRIX_PLATFORM_POSIX_TERMINAL_H_

#include "base/clock.h"
#include "platform/environment.h"
#include "platform/terminal.h"

namespace tamrix {

// A terminal with the time told by `clock`, TERM and the locale read from
// `env` (both must outlive it).
HostTerminal PosixTerminalWith(const TerminalOptions& options, const Clock& clock,
                               const Environment& env);

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_POSIX_TERMINAL_H_
