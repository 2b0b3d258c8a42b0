#include "platform/windows/signals.h"

#include <atomic>
#include <exception>
#include <string>

#include "platform/windows/calls.h"

namespace tamrix {
namespace {

// The state the control handler (a thread of its own) and the crash handlers
// reach.
struct ControlState {
  std::atomic<int> first_event{0};   // the first event's type + 1; 0: none yet
  std::atomic<bool> again{false};    // an event came after the first
  HANDLE wake = nullptr;             // manual-reset; reset when installed anew
  HANDLE main_thread = nullptr;      // whose blocking read an event cancels
  std::atomic<bool> reading{false};  // the main thread blocks in a read of standard input
  bool installed = false;

  std::atomic<bool> restore_armed{false};
  ConsoleRestore restore{};
  LPTOP_LEVEL_EXCEPTION_FILTER previous_filter = nullptr;
  std::terminate_handler previous_terminate = nullptr;
};

ControlState g_state;

void RestoreConsole() {
  if (!g_state.restore_armed.exchange(false)) return;
  PutConsoleBack(g_state.restore);
}

LONG WINAPI OnCrash(EXCEPTION_POINTERS* info) {
  RestoreConsole();
  if (g_state.previous_filter != nullptr) return g_state.previous_filter(info);
  return EXCEPTION_CONTINUE_SEARCH;
}

[[noreturn]] void OnTerminate() {
  RestoreConsole();
  if (g_state.previous_terminate != nullptr) g_state.previous_terminate();
  std::abort();
}

}  // namespace

BOOL WINAPI ConsoleControlHandler(DWORD type) {
  int none = 0;
  if (!g_state.first_event.compare_exchange_strong(none, static_cast<int>(type) + 1)) {
    g_state.again = true;
  }
  const WindowsCalls& calls = windows_calls;
  if (g_state.wake != nullptr) calls.set_event(g_state.wake);
  // The read may only be about to start: keep cancelling until it is over.
  for (int tries = 0; g_state.reading && g_state.main_thread != nullptr && tries < 200; ++tries) {
    calls.cancel_io(g_state.main_thread);
    calls.sleep(5);
  }
  if (type == CTRL_C_EVENT || type == CTRL_BREAK_EVENT) return TRUE;
  // The process would end when this returns; the main thread ends it once
  // the record under work is written.
  calls.sleep(INFINITE);
  return TRUE;
}

void InstallControlHandler() {
  const WindowsCalls& calls = windows_calls;
  if (g_state.wake == nullptr) g_state.wake = calls.create_event();
  if (g_state.main_thread == nullptr) g_state.main_thread = calls.this_thread();
  g_state.first_event = 0;
  g_state.again = false;
  if (g_state.wake != nullptr) calls.reset_event(g_state.wake);
  if (g_state.installed) return;
  g_state.installed = true;
  calls.set_ctrl_handler(ConsoleControlHandler, TRUE);
  g_state.previous_filter = calls.set_exception_filter(OnCrash);
  g_state.previous_terminate = std::set_terminate(OnTerminate);
}

void RemoveControlHandler() {
  if (!g_state.installed) return;
  g_state.installed = false;
  windows_calls.set_ctrl_handler(ConsoleControlHandler, FALSE);
  windows_calls.set_exception_filter(g_state.previous_filter);
  std::set_terminate(g_state.previous_terminate);
  g_state.previous_filter = nullptr;
  g_state.previous_terminate = nullptr;
}

int PendingHostSignal() { return g_state.first_event != 0 ? kConsoleEventSignal : 0; }

bool ControlEventCameAgain() { return g_state.again; }

// The first event that came, for the line on standard error.
std::string HostSignalName(int signal_number) {
  if (signal_number != kConsoleEventSignal || PendingHostSignal() == 0) {
    return "signal " + std::to_string(signal_number);
  }
  switch (g_state.first_event - 1) {
    case CTRL_C_EVENT:
      return "Ctrl-C";
    case CTRL_BREAK_EVENT:
      return "Ctrl-Break";
    case CTRL_CLOSE_EVENT:
      return "closing the console window";
    case CTRL_LOGOFF_EVENT:
      return "logging off";
    case CTRL_SHUTDOWN_EVENT:
      return "shutting down the system";
    default:
      return "a console event";
  }
}

HANDLE ControlWakeEvent() { return g_state.wake; }

void NoteBlockingRead(bool reading) { g_state.reading = reading; }

void PutConsoleBack(const ConsoleRestore& r) {
  const WindowsCalls& calls = windows_calls;
  if (r.output != nullptr) {
    if (r.reset_sequence) {
      DWORD written = 0;
      calls.write_console(r.output, L"\x1b[0m", 4, &written);
    }
    calls.set_text_attribute(r.output, r.attributes);
    if (r.cursor_hidden) calls.set_cursor_info(r.output, &r.cursor);
    if (r.output_mode_set) calls.set_mode(r.output, r.output_mode);
  }
  if (r.input != nullptr) calls.set_mode(r.input, r.input_mode);
}

void SetEmergencyRestore(const ConsoleRestore& restore) {
  g_state.restore_armed = false;
  g_state.restore = restore;
  g_state.restore_armed = true;
}

void ClearEmergencyRestore() { g_state.restore_armed = false; }

HostSignalWatch::HostSignalWatch() { InstallControlHandler(); }

HostSignalWatch::~HostSignalWatch() { RemoveControlHandler(); }

}  // namespace tamrix
