#include "platform/posix/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <utility>

#include "platform/posix/calls.h"

namespace tamrix {
namespace {

enum class Kind { kNone, kTerminating, kJobControl, kCrash };

struct Handled {
  int number;
  Kind kind;
  const char* name;
};

// The terminating signals are those that end a process by default and that
// a user or the system sends to a job; none the program uses for itself.
constexpr Handled kHandled[] = {
    {SIGINT, Kind::kTerminating, "SIGINT"},
    {SIGTERM, Kind::kTerminating, "SIGTERM"},
    {SIGHUP, Kind::kTerminating, "SIGHUP"},
    {SIGQUIT, Kind::kTerminating, "SIGQUIT"},
    {SIGUSR1, Kind::kTerminating, "SIGUSR1"},
    {SIGUSR2, Kind::kTerminating, "SIGUSR2"},
    {SIGALRM, Kind::kTerminating, "SIGALRM"},
    {SIGVTALRM, Kind::kTerminating, "SIGVTALRM"},
    {SIGPROF, Kind::kTerminating, "SIGPROF"},
    {SIGXCPU, Kind::kTerminating, "SIGXCPU"},
#ifdef SIGPWR
    {SIGPWR, Kind::kTerminating, "SIGPWR"},
#endif
#ifdef SIGSTKFLT
    {SIGSTKFLT, Kind::kTerminating, "SIGSTKFLT"},
#endif
#ifdef SIGIO
    {SIGIO, Kind::kTerminating, "SIGIO"},  // SIGPOLL where both exist
#endif
#ifdef SIGLOST
    {SIGLOST, Kind::kTerminating, "SIGLOST"},
#endif
#ifdef SIGEMT
    {SIGEMT, Kind::kCrash, "SIGEMT"},
#endif
    {SIGTSTP, Kind::kJobControl, "SIGTSTP"},
    {SIGCONT, Kind::kJobControl, "SIGCONT"},
    {SIGWINCH, Kind::kJobControl, "SIGWINCH"},
    {SIGSEGV, Kind::kCrash, "SIGSEGV"},
    {SIGBUS, Kind::kCrash, "SIGBUS"},
    {SIGFPE, Kind::kCrash, "SIGFPE"},
    {SIGILL, Kind::kCrash, "SIGILL"},
    {SIGABRT, Kind::kCrash, "SIGABRT"},
    {SIGSYS, Kind::kCrash, "SIGSYS"},
    {SIGTRAP, Kind::kCrash, "SIGTRAP"},
};

// The kind of a signal; kNone for one the run leaves alone. The real-time
// signals (SIGRTMIN to SIGRTMAX) are terminating; they are not constants,
// so not in kHandled.
Kind KindOf(int number) {
  for (const Handled& handled : kHandled) {
    if (handled.number == number) return handled.kind;
  }
  return number >= SIGRTMIN && number <= SIGRTMAX ? Kind::kTerminating : Kind::kNone;
}

// What a crash puts back.
struct RestoreSlot {
  bool has_modes = false;
  termios modes{};
  int output_fd = -1;
  std::array<char, 64> output{};
  int output_length = 0;
};

// The size of the crash handlers' own stack.
constexpr std::size_t kCrashStackSize = 64 * 1024;

// The state signal handlers reach.
struct SignalState {
  volatile std::sig_atomic_t pending = 0;
  volatile std::sig_atomic_t again = 0;  // a terminating signal came after `pending`
  volatile std::sig_atomic_t stop = 0;
  volatile std::sig_atomic_t resumed = 0;
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t woken = 0;  // bytes may wait in the pipe
  int wake_read = -1;
  int wake_write = -1;

  volatile std::sig_atomic_t restore_set = 0;  // `restore` holds what to put back
  RestoreSlot restore{};

  // By signal number: the run's handler is in place, and what it replaced.
  std::array<bool, NSIG> installed{};
  std::array<struct sigaction, NSIG> previous{};
  std::terminate_handler previous_terminate = nullptr;
  bool terminate_installed = false;
  alignas(16) std::array<char, kCrashStackSize> crash_stack{};
  stack_t previous_stack{};
  bool stack_installed = false;
};

SignalState g_state;

void Wake() {
  const int saved_errno = errno;
  g_state.woken = 1;
  if (g_state.wake_write >= 0) {
    const char byte = 0;
    const ssize_t ignored = posix_calls.write(g_state.wake_write, &byte, 1);
    (void)ignored;
  }
  errno = saved_errno;
}

void OnTerminating(int signal_number) {
  if (g_state.pending == 0) {
    g_state.pending = signal_number;
  } else {
    g_state.again = 1;
  }
  Wake();
}

void OnJobControl(int signal_number) {
  if (signal_number == SIGTSTP) g_state.stop = 1;
  if (signal_number == SIGCONT) g_state.resumed = 1;
  if (signal_number == SIGWINCH) g_state.resized = 1;
  Wake();
}

// How long a crash waits, at most, for a terminal that has no room for the
// bytes that hand it back.
constexpr int kEmergencyWaitMs = 1'000;

// Async-signal-safe: tcsetattr, tcflush, poll and writes of prebuilt bytes.
// The modes go back at once; the bytes go as far as the terminal takes them
// within a second, so that a terminal that does not read never holds a
// crash up for long.
void EmergencyRestore() {
  if (!g_state.restore_set) return;
  g_state.restore_set = 0;
  const RestoreSlot& restore = g_state.restore;
  if (restore.has_modes) {
    posix_calls.tcsetattr(STDIN_FILENO, TCSANOW, &restore.modes);
    posix_calls.tcflush(STDIN_FILENO, TCIFLUSH);
  }
  const char* bytes = restore.output.data();
  auto left = static_cast<std::size_t>(restore.output_length);
  int waits = kEmergencyWaitMs / 100;
  while (left > 0 && restore.output_fd >= 0) {
    pollfd room{restore.output_fd, POLLOUT, 0};
    const int ready = posix_calls.poll(&room, 1, 100);
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) {
      if (--waits <= 0) return;
      continue;
    }
    const ssize_t written = posix_calls.write(restore.output_fd, bytes, left);
    if (written < 0 && errno != EAGAIN && errno != EINTR) return;
    if (written > 0) {
      bytes += written;
      left -= static_cast<std::size_t>(written);
    }
  }
}

// Whether the processor raises the crash again when its handler returns: a
// fault it raised, except a trap or a refused system call, which the
// instruction after them never meets again.
bool Recurs(int signal_number, const siginfo_t* info) {
  if (info == nullptr || info->si_code <= 0) return false;  // sent by kill, raise, sigqueue
  return signal_number != SIGABRT && signal_number != SIGTRAP && signal_number != SIGSYS;
}

void OnCrash(int signal_number, siginfo_t* info, void*) {
  const int saved_errno = errno;
  EmergencyRestore();
  errno = saved_errno;
  posix_calls.sigaction(signal_number, &g_state.previous[static_cast<std::size_t>(signal_number)],
                        nullptr);
  // A fault that recurs reaches the previous handler (or the default action)
  // with its true cause; anything else is raised again, and ends the process
  // by that signal.
  if (Recurs(signal_number, info)) return;
  posix_calls.raise(signal_number);
}

void OnTerminate() {
  EmergencyRestore();
  if (g_state.previous_terminate != nullptr) g_state.previous_terminate();
  std::abort();
}

bool Ignored(const struct sigaction& action) {
  return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN;
}

void Install(int number, Kind kind) {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  if (kind == Kind::kCrash) {
    action.sa_sigaction = OnCrash;
    action.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
  } else {
    // No other noting handler runs inside one.
    for (int other = 1; other < NSIG; ++other) {
      const Kind other_kind = KindOf(other);
      if (other_kind == Kind::kTerminating || other_kind == Kind::kJobControl) {
        sigaddset(&action.sa_mask, other);
      }
    }
    action.sa_handler = kind == Kind::kTerminating ? OnTerminating : OnJobControl;
    action.sa_flags = SA_RESTART;
  }
  const auto at = static_cast<std::size_t>(number);
  g_state.installed[at] = posix_calls.sigaction(number, &action, &g_state.previous[at]) == 0;
}

// Blocks every signal; returns the mask it found.
sigset_t BlockAll() {
  sigset_t every;
  sigset_t before;
  sigfillset(&every);
  posix_calls.sigprocmask(SIG_BLOCK, &every, &before);
  return before;
}

}  // namespace

void InstallSignalHandlers(bool interactive) {
  RemoveSignalHandlers();
  g_state.pending = 0;
  g_state.again = 0;
  g_state.stop = 0;
  g_state.resumed = 0;
  g_state.resized = 0;
  g_state.woken = 0;

  int fds[2];
  if (posix_calls.pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
    g_state.wake_read = fds[0];
    g_state.wake_write = fds[1];
  }

  // A closed pipe and a file grown past its limit fail the write that met
  // them (EPIPE, EFBIG) instead of ending the process.
  posix_calls.signal(SIGPIPE, SIG_IGN);
  posix_calls.signal(SIGXFSZ, SIG_IGN);
  // One call installs each handler and tells what was there before; one
  // found ignored is put back at once. Meanwhile every signal waits, so
  // that none meets a handler it was not to have (one of an ignored signal
  // that waited is then dropped).
  const sigset_t before = BlockAll();
  for (int number = 1; number < NSIG; ++number) {
    const Kind kind = KindOf(number);
    if (kind == Kind::kNone || (kind != Kind::kTerminating && !interactive)) continue;
    Install(number, kind);
    const auto at = static_cast<std::size_t>(number);
    const bool keep_ignored = kind == Kind::kTerminating || number == SIGTSTP;
    if (keep_ignored && g_state.installed[at] && Ignored(g_state.previous[at])) {
      posix_calls.sigaction(number, &g_state.previous[at], nullptr);
      g_state.installed[at] = false;
    }
  }
  posix_calls.sigprocmask(SIG_SETMASK, &before, nullptr);
  if (interactive) {
    stack_t stack{};
    stack.ss_sp = g_state.crash_stack.data();
    stack.ss_size = g_state.crash_stack.size();
    g_state.stack_installed = posix_calls.sigaltstack(&stack, &g_state.previous_stack) == 0;
    g_state.previous_terminate = std::set_terminate(OnTerminate);
    g_state.terminate_installed = true;
  }
}

void RemoveSignalHandlers() {
  // A signal that comes meanwhile waits, and then meets the disposition put
  // back, not a handler whose note no one reads any more.
  const sigset_t before = BlockAll();
  for (int number = 1; number < NSIG; ++number) {
    const auto at = static_cast<std::size_t>(number);
    if (g_state.installed[at]) posix_calls.sigaction(number, &g_state.previous[at], nullptr);
    g_state.installed[at] = false;
  }
  posix_calls.sigprocmask(SIG_SETMASK, &before, nullptr);
  if (g_state.terminate_installed) {
    std::set_terminate(g_state.previous_terminate);
    g_state.terminate_installed = false;
  }
  if (g_state.stack_installed) posix_calls.sigaltstack(&g_state.previous_stack, nullptr);
  g_state.stack_installed = false;
  if (g_state.wake_read >= 0) posix_calls.close(std::exchange(g_state.wake_read, -1));
  if (g_state.wake_write >= 0) posix_calls.close(std::exchange(g_state.wake_write, -1));
}

int PendingHostSignal() { return g_state.pending; }

bool SignalCameAgain() { return g_state.again != 0; }

std::string HostSignalName(int signal_number) {
  for (const Handled& handled : kHandled) {
    if (handled.number == signal_number) return handled.name;
  }
  return "signal " + std::to_string(signal_number);
}

void AwaitForeground(int terminal) {
  // Without SA_RESTART for the while, so that the continue (or a
  // terminating signal) ends the wait instead of taking the terminal again.
  auto restart = [](bool on) {
    for (int number = 1; number < NSIG; ++number) {
      if (!g_state.installed[static_cast<std::size_t>(number)] || KindOf(number) == Kind::kCrash) {
        continue;
      }
      struct sigaction action {};
      if (posix_calls.sigaction(number, nullptr, &action) != 0) continue;
      action.sa_flags = on ? action.sa_flags | SA_RESTART : action.sa_flags & ~SA_RESTART;
      posix_calls.sigaction(number, &action, nullptr);
    }
  };
  restart(false);
  if (g_state.pending == 0) posix_calls.tcdrain(terminal);
  restart(true);
}

int SignalWakeDescriptor() { return g_state.wake_read; }

void EmptySignalWake() {
  char buffer[64];
  while (g_state.wake_read >= 0 && posix_calls.read(g_state.wake_read, buffer, sizeof buffer) > 0) {
  }
}

void RenewSignalWake() {
  if (g_state.woken) Wake();
}

SignalNotes TakeSignalNotes() {
  if (!g_state.woken) return {};
  g_state.woken = 0;
  EmptySignalWake();
  SignalNotes notes;
  notes.stop = std::exchange(g_state.stop, 0) != 0;
  notes.resumed = std::exchange(g_state.resumed, 0) != 0;
  notes.resized = std::exchange(g_state.resized, 0) != 0;
  return notes;
}

void StopProcess() {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  struct sigaction ours {};
  posix_calls.sigaction(SIGTSTP, &default_action, &ours);
  sigset_t stop_only;
  sigset_t old_mask;
  sigemptyset(&stop_only);
  sigaddset(&stop_only, SIGTSTP);
  posix_calls.sigprocmask(SIG_UNBLOCK, &stop_only, &old_mask);
  posix_calls.raise(SIGTSTP);
  posix_calls.sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  posix_calls.sigaction(SIGTSTP, &ours, nullptr);
}

void SetEmergencyRestore(const termios* modes, int output_fd, std::string_view output) {
  // No handler meets the slot half written.
  const sigset_t before = BlockAll();
  RestoreSlot& slot = g_state.restore;
  slot.has_modes = modes != nullptr;
  if (modes != nullptr) slot.modes = *modes;
  slot.output_fd = output_fd;
  const std::size_t length = std::min(output.size(), slot.output.size() - 1);
  std::memcpy(slot.output.data(), output.data(), length);
  slot.output_length = static_cast<int>(length);
  g_state.restore_set = 1;
  posix_calls.sigprocmask(SIG_SETMASK, &before, nullptr);
}

void ClearEmergencyRestore() { g_state.restore_set = 0; }

HostSignalWatch::HostSignalWatch() { InstallSignalHandlers(false); }

HostSignalWatch::~HostSignalWatch() { RemoveSignalHandlers(); }

}  // namespace tamrix
