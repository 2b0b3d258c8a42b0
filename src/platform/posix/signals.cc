#include "platform/posix/signals.h"

#include <fcntl.h>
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
#include <vector>

namespace tamrix {
namespace {

enum class Kind { kTerminating, kJobControl, kCrash };

struct Handled {
  int number;
  Kind kind;
  const char* name;
};

// The terminating signals are those that end a process by default and that
// a user or the system sends to a job; none the program uses for itself.
constexpr std::array<Handled, 18> kHandled = {{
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
    {SIGTSTP, Kind::kJobControl, "SIGTSTP"},
    {SIGCONT, Kind::kJobControl, "SIGCONT"},
    {SIGWINCH, Kind::kJobControl, "SIGWINCH"},
    {SIGSEGV, Kind::kCrash, "SIGSEGV"},
    {SIGBUS, Kind::kCrash, "SIGBUS"},
    {SIGFPE, Kind::kCrash, "SIGFPE"},
    {SIGILL, Kind::kCrash, "SIGILL"},
    {SIGABRT, Kind::kCrash, "SIGABRT"},
}};

// What a crash puts back. Two slots, so that the main loop can prepare one
// while a crash could still use the other.
struct RestoreSlot {
  bool has_modes = false;
  termios modes{};
  std::array<char, 64> output{};
  int output_length = 0;
};

// The state signal handlers reach.
struct SignalState {
  volatile std::sig_atomic_t pending = 0;
  volatile std::sig_atomic_t stop = 0;
  volatile std::sig_atomic_t resumed = 0;
  volatile std::sig_atomic_t resized = 0;
  volatile std::sig_atomic_t woken = 0;  // bytes may wait in the pipe
  int wake_read = -1;
  int wake_write = -1;

  volatile std::sig_atomic_t restore_slot = -1;  // -1: nothing to restore
  std::array<RestoreSlot, 2> slots{};

  std::array<bool, kHandled.size()> installed{};
  std::array<struct sigaction, kHandled.size()> previous{};
  std::terminate_handler previous_terminate = nullptr;
  bool terminate_installed = false;
};

SignalState g_state;

void Wake() {
  const int saved_errno = errno;
  g_state.woken = 1;
  if (g_state.wake_write >= 0) {
    const char byte = 0;
    const ssize_t ignored = ::write(g_state.wake_write, &byte, 1);
    (void)ignored;
  }
  errno = saved_errno;
}

void OnTerminating(int signal_number) {
  if (g_state.pending == 0) g_state.pending = signal_number;
  Wake();
}

void OnJobControl(int signal_number) {
  if (signal_number == SIGTSTP) g_state.stop = 1;
  if (signal_number == SIGCONT) g_state.resumed = 1;
  if (signal_number == SIGWINCH) g_state.resized = 1;
  Wake();
}

// Async-signal-safe: tcsetattr, tcflush and one write of prebuilt bytes.
void EmergencyRestore() {
  const int slot = g_state.restore_slot;
  if (slot < 0) return;
  g_state.restore_slot = -1;
  const RestoreSlot& restore = g_state.slots[static_cast<std::size_t>(slot)];
  if (restore.output_length > 0) {
    const ssize_t ignored = ::write(STDOUT_FILENO, restore.output.data(),
                                    static_cast<std::size_t>(restore.output_length));
    (void)ignored;
  }
  if (restore.has_modes) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &restore.modes);
    ::tcflush(STDIN_FILENO, TCIFLUSH);
  }
}

std::size_t IndexOf(int signal_number) {
  for (std::size_t i = 0; i < kHandled.size(); ++i) {
    if (kHandled[i].number == signal_number) return i;
  }
  return 0;
}

void OnCrash(int signal_number, siginfo_t* info, void*) {
  EmergencyRestore();
  const std::size_t i = IndexOf(signal_number);
  ::sigaction(signal_number, &g_state.previous[i], nullptr);
  // A fault raised by the processor recurs when the handler returns and then
  // reaches the previous handler with its true cause; anything else is
  // raised again.
  if (info != nullptr && info->si_code > 0 && signal_number != SIGABRT) return;
  ::raise(signal_number);
}

void OnTerminate() {
  EmergencyRestore();
  if (g_state.previous_terminate != nullptr) g_state.previous_terminate();
  std::abort();
}

bool IgnoredNow(int signal_number) {
  struct sigaction current {};
  if (::sigaction(signal_number, nullptr, &current) != 0) return false;
  return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_IGN;
}

void Install(std::size_t i) {
  const Handled& handled = kHandled[i];
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  if (handled.kind == Kind::kCrash) {
    action.sa_sigaction = OnCrash;
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
  } else {
    // No other noting handler runs inside one.
    for (const Handled& other : kHandled) {
      if (other.kind != Kind::kCrash) sigaddset(&action.sa_mask, other.number);
    }
    action.sa_handler = handled.kind == Kind::kTerminating ? OnTerminating : OnJobControl;
    action.sa_flags = SA_RESTART;
  }
  if (::sigaction(handled.number, &action, &g_state.previous[i]) == 0) g_state.installed[i] = true;
}

void CloseWakePipe() {
  if (g_state.wake_read >= 0) ::close(g_state.wake_read);
  if (g_state.wake_write >= 0) ::close(g_state.wake_write);
  g_state.wake_read = -1;
  g_state.wake_write = -1;
}

}  // namespace

void InstallSignalHandlers(bool interactive) {
  RemoveSignalHandlers();
  g_state.pending = 0;
  g_state.stop = 0;
  g_state.resumed = 0;
  g_state.resized = 0;
  g_state.woken = 0;

  int fds[2];
  if (::pipe(fds) == 0) {
    for (int fd : fds) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    g_state.wake_read = fds[0];
    g_state.wake_write = fds[1];
  }

  // A closed pipe and a file grown past its limit fail the write that met
  // them (EPIPE, EFBIG) instead of ending the process.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
  for (std::size_t i = 0; i < kHandled.size(); ++i) {
    const Handled& handled = kHandled[i];
    if (handled.kind != Kind::kTerminating && !interactive) continue;
    const bool keep_ignored = handled.kind == Kind::kTerminating || handled.number == SIGTSTP;
    if (keep_ignored && IgnoredNow(handled.number)) continue;
    Install(i);
  }
  if (interactive) {
    g_state.previous_terminate = std::set_terminate(OnTerminate);
    g_state.terminate_installed = true;
  }
}

void RemoveSignalHandlers() {
  for (std::size_t i = 0; i < kHandled.size(); ++i) {
    if (!g_state.installed[i]) continue;
    ::sigaction(kHandled[i].number, &g_state.previous[i], nullptr);
    g_state.installed[i] = false;
  }
  if (g_state.terminate_installed) {
    std::set_terminate(g_state.previous_terminate);
    g_state.terminate_installed = false;
  }
  CloseWakePipe();
}

int PendingTerminatingSignal() { return g_state.pending; }

std::string SignalName(int signal_number) {
  for (const Handled& handled : kHandled) {
    if (handled.number == signal_number) return handled.name;
  }
  return "signal " + std::to_string(signal_number);
}

std::vector<int> TerminatingSignals() {
  std::vector<int> numbers;
  for (const Handled& handled : kHandled) {
    if (handled.kind == Kind::kTerminating) numbers.push_back(handled.number);
  }
  return numbers;
}

void AwaitForeground(int terminal) {
  // Without SA_RESTART for the while, so that the continue (or a
  // terminating signal) ends the wait instead of taking the terminal again.
  std::array<bool, kHandled.size()> changed{};
  for (std::size_t i = 0; i < kHandled.size(); ++i) {
    if (!g_state.installed[i] || kHandled[i].kind == Kind::kCrash) continue;
    struct sigaction action {};
    if (::sigaction(kHandled[i].number, nullptr, &action) != 0) continue;
    action.sa_flags &= ~SA_RESTART;
    changed[i] = ::sigaction(kHandled[i].number, &action, nullptr) == 0;
  }
  if (g_state.pending == 0) ::tcdrain(terminal);
  for (std::size_t i = 0; i < kHandled.size(); ++i) {
    if (!changed[i]) continue;
    struct sigaction action {};
    if (::sigaction(kHandled[i].number, nullptr, &action) != 0) continue;
    action.sa_flags |= SA_RESTART;
    ::sigaction(kHandled[i].number, &action, nullptr);
  }
}

int SignalWakeDescriptor() { return g_state.wake_read; }

SignalNotes TakeSignalNotes() {
  if (!g_state.woken) return {};
  g_state.woken = 0;
  if (g_state.wake_read >= 0) {
    char buffer[64];
    while (::read(g_state.wake_read, buffer, sizeof buffer) > 0) {
    }
  }
  SignalNotes notes;
  if (g_state.stop) {
    g_state.stop = 0;
    notes.stop = true;
  }
  if (g_state.resumed) {
    g_state.resumed = 0;
    notes.resumed = true;
  }
  if (g_state.resized) {
    g_state.resized = 0;
    notes.resized = true;
  }
  return notes;
}

void StopProcess() {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &default_action, &ours);
  sigset_t stop_only;
  sigset_t old_mask;
  sigemptyset(&stop_only);
  sigaddset(&stop_only, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &stop_only, &old_mask);
  ::raise(SIGTSTP);
  ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
}

void SetEmergencyRestore(const termios* modes, std::string_view output) {
  const int next = g_state.restore_slot == 0 ? 1 : 0;
  RestoreSlot& slot = g_state.slots[static_cast<std::size_t>(next)];
  slot.has_modes = modes != nullptr;
  if (modes != nullptr) slot.modes = *modes;
  const std::size_t length = std::min(output.size(), slot.output.size() - 1);
  std::memcpy(slot.output.data(), output.data(), length);
  slot.output_length = static_cast<int>(length);
  g_state.restore_slot = next;
}

void ClearEmergencyRestore() { g_state.restore_slot = -1; }

PosixSignalWatch::PosixSignalWatch() { InstallSignalHandlers(false); }

PosixSignalWatch::~PosixSignalWatch() { RemoveSignalHandlers(); }

int PosixSignalWatch::Pending() const { return PendingTerminatingSignal(); }

std::string PosixSignalWatch::Name(int signal_number) const { return SignalName(signal_number); }

}  // namespace tamrix
