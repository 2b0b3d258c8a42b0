// The console's display, keyboard and control events on a Windows console.
//
// The 80x25 cells are drawn in the top-left of the console window. A console
// that takes virtual-terminal sequences gets the ANSI drawing of a POSIX
// terminal (by diff, at a capped frame rate, glyphs in UTF-16, 16-colour
// SGR); any other gets the cells through WriteConsoleOutputW with the DOS
// attribute byte as it stands, where blink shows as a bright background. No
// alternate buffer is used: the last screen stays. When standard output is
// not a console nothing is drawn during the run and Finish writes the final
// screen as 25 lines of UTF-8 with LF line ends. Keys are the console's key
// events when standard input is a console, or, with keys_from_stdin, the
// bytes of standard input decoded as terminal input; otherwise no key ever
// comes. Ctrl-C, Ctrl-Break and closing the window are the terminating
// signals of the run. A poll asks the console for its events only when some
// may have come (see terminal/input_query_pacer.h), so that a poll per
// record costs no call into the console.

#ifndef TAMRIX_PLATFORM_WINDOWS_TERMINAL_H_
#define TAMRIX_PLATFORM_WINDOWS_TERMINAL_H_

#include "platform/terminal.h"

#endif  // TAMRIX_PLATFORM_WINDOWS_TERMINAL_H_
