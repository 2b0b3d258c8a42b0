// The signals a run on a POSIX host reacts to, and the state their handlers
// reach (the one mutable global state of the program).
//
// Handlers only note what came and wake the main loop through a pipe. Every
// signal whose default action ends the process without a core dump (SIGPIPE
// aside), the real-time ones too, asks the run to end, unless it was ignored
// at start (as under nohup); SIGTSTP, SIGCONT and SIGWINCH are noted for the
// main loop to act on. SIGPIPE and SIGXFSZ are ignored, so that a write to a
// closed pipe or past the file size limit fails (EPIPE, EFBIG) as any failed
// write does; a stop by the terminal (SIGTTIN, SIGTTOU) keeps its default
// action. A crash (a signal whose default action dumps core, or
// std::terminate) puts the terminal back from a handler on a stack of its
// own, so that it runs when the stack is exhausted too, with prebuilt modes
// and bytes and only async-signal-safe calls, and then takes its course, so
// that the process ends by that signal.

#ifndef TAMRIX_PLATFORM_POSIX_SIGNALS_H_
#define TAMRIX_PLATFORM_POSIX_SIGNALS_H_

#include <termios.h>

#include <string>
#include <string_view>

#include "platform/signals.h"

namespace tamrix {

// What the handlers noted since the last look.
struct SignalNotes {
  bool stop = false;     // SIGTSTP: suspend as the terminal's user asked
  bool resumed = false;  // SIGCONT: the process was continued
  bool resized = false;  // SIGWINCH: the terminal changed its size
};

// Creates the wake pipe and installs the handlers. The job-control, resize
// and crash handlers only when `interactive` (a terminal is in use);
// SIGTSTP too only unless it was ignored at start. Forgets earlier notes.
void InstallSignalHandlers(bool interactive);

// Hands back every disposition InstallSignalHandlers changed as it found it
// (SIGPIPE and SIGXFSZ stay ignored), closes the wake pipe.
void RemoveSignalHandlers();

// For a process in the background: asks the terminal `terminal` to let its
// output drain, which a terminal answers by stopping a background process
// group (SIGTTOU) until a shell brings it to the foreground. Returns at once
// in the foreground, when SIGTTOU is ignored or the process group is
// orphaned; otherwise once the process was continued, or a terminating
// signal came. Whether the process is in the foreground then is for the
// caller to see.
void AwaitForeground(int terminal);

// Whether a terminating signal came after the one PendingHostSignal names.
bool SignalCameAgain();

// The descriptor that becomes readable when a signal was noted; -1 before
// InstallSignalHandlers.
int SignalWakeDescriptor();

// Empties the wake pipe and takes the notes.
SignalNotes TakeSignalNotes();

// Empties the wake pipe and leaves the notes for TakeSignalNotes, for a wait
// that ends only for a terminating signal; RenewSignalWake afterwards makes
// the pipe readable again while notes wait.
void EmptySignalWake();
void RenewSignalWake();

// Stops the process as SIGTSTP's default action does; returns once it has
// been continued, with the handler in place again.
void StopProcess();

// What a crash must put back: the terminal modes of standard input (none
// when `modes` is null) and bytes for the terminal's descriptor `output_fd`
// (at most 63; none when empty or `output_fd` is -1), which are sent as far
// as the terminal takes them within a second. Replaces what was set before.
void SetEmergencyRestore(const termios* modes, int output_fd, std::string_view output);

// A crash now has nothing to put back.
void ClearEmergencyRestore();

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_POSIX_SIGNALS_H_
