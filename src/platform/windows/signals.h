// The console control events a run on Windows reacts to, and the state their
// handler reaches (the one mutable global state of the program there).
//
// Ctrl-C, Ctrl-Break, closing the console window, logging off and shutting
// down ask the run to end, as the terminating signals do on POSIX: the
// handler only notes the first event and wakes the main thread (a wait on
// the wake event, or a blocking read of standard input). For the last three
// the system ends the process as soon as the handler returns, so the handler
// does not return: the main thread finishes the record under work, puts the
// console back and ends the process itself. Ctrl-C stays ignored when the
// process was started with it ignored.
//
// A crash (an unhandled exception or std::terminate) puts the console's
// modes, cursor and colours back from what was last set aside for it.

#ifndef TAMRIX_PLATFORM_WINDOWS_SIGNALS_H_
#define TAMRIX_PLATFORM_WINDOWS_SIGNALS_H_

#include <windows.h>

#include "platform/signals.h"

namespace tamrix {

// The signal number that stands for every console control event: SIGINT's,
// so that the exit status is 130.
constexpr int kConsoleEventSignal = 2;

// Installs the control handler and the crash handlers. Forgets earlier
// events.
void InstallControlHandler();

// Removes what InstallControlHandler installed.
void RemoveControlHandler();

// The control handler, as the system calls it on its own thread. Returns
// TRUE for Ctrl-C and Ctrl-Break; for the other events it does not return.
BOOL WINAPI ConsoleControlHandler(DWORD type);

// Whether a control event came after the first.
bool ControlEventCameAgain();

// An event object signalled once a control event came; null before
// InstallControlHandler.
HANDLE ControlWakeEvent();

// The main thread is about to block in a read of standard input (true), or
// is out of it again (false). A control event cancels such a read, and only
// such a read: the files of the run never see a cancelled operation.
void NoteBlockingRead(bool reading);

// What a crash must put back. A handle that is null is left alone.
struct ConsoleRestore {
  HANDLE input = nullptr;
  DWORD input_mode = 0;
  HANDLE output = nullptr;
  DWORD output_mode = 0;
  CONSOLE_CURSOR_INFO cursor{};
  bool cursor_hidden = false;    // the cursor was hidden: `cursor` is put back
  bool output_mode_set = false;  // the output mode was changed: `output_mode` is put back
  WORD attributes = 0x07;
  bool reset_sequence = false;  // write ESC [ 0 m (virtual-terminal output)
};

// Puts the console back as `restore` says: the colours reset, the
// attributes, the cursor, the output and input modes. Only calls a crash
// handler may make.
void PutConsoleBack(const ConsoleRestore& restore);

// Replaces what a crash puts back.
void SetEmergencyRestore(const ConsoleRestore& restore);

// A crash now has nothing to put back.
void ClearEmergencyRestore();

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_WINDOWS_SIGNALS_H_
