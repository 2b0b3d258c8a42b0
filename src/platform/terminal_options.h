// How the program's terminal is set up, the same on every platform.

#ifndef TAMRIX_PLATFORM_TERMINAL_OPTIONS_H_
#define TAMRIX_PLATFORM_TERMINAL_OPTIONS_H_

namespace tamrix {

struct TerminalOptions {
  // Keys are the bytes of standard input even when it is a file or a pipe.
  bool keys_from_stdin = false;
};

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_TERMINAL_OPTIONS_H_
