// A run's terminal taken and then crashed, for the test of the crash path:
// `console_crash KIND REPORT GO` reports the state of its console (its
// standard handles) to the file REPORT, as it found it and after taking it
// as a run does (cursor hidden, modes set), waits for the inherited event GO
// and crashes: KIND "fault" by an access violation no handler catches,
// "terminate" by std::terminate.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "platform/terminal.h"

namespace {

// Three numbers: the cursor visible (1 or 0), the input mode, the output mode.
std::string ConsoleState() {
  HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_CURSOR_INFO cursor{};
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  ::GetConsoleCursorInfo(out, &cursor);
  ::GetConsoleMode(in, &input_mode);
  ::GetConsoleMode(out, &output_mode);
  return std::to_string(cursor.bVisible ? 1 : 0) + " " + std::to_string(input_mode) + " " +
         std::to_string(output_mode);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 64;
  const std::string kind = argv[1];
  HANDLE go =
      reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(argv[3], nullptr, 10)));
  const std::string found = ConsoleState();
  tamrix::HostTerminal terminal(tamrix::TerminalOptions{});
  terminal.Start();
  if (std::FILE* report = std::fopen(argv[2], "w")) {
    std::fputs((found + "\n" + ConsoleState() + "\n").c_str(), report);
    std::fclose(report);
  }
  ::WaitForSingleObject(go, 60'000);
  if (kind == "fault") {
    *static_cast<volatile int*>(nullptr) = 1;
  } else if (kind == "terminate") {
    std::terminate();
  }
  return 65;
}
