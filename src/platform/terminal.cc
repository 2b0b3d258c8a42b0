#include "platform/terminal.h"

#include <string>

namespace tamrix {
namespace {

const SteadyClock kSteadyClock;

}  // namespace

void TerminalEnd::Unwritten(std::string_view error_text) {
  output_error = "final screen not written: " + std::string(error_text);
}

void TerminalEnd::NotTaken(int signal_number) {
  output_error = "final screen not written: the terminal was not taking it";
  signal = signal_number;
}

HostTerminal::HostTerminal(const TerminalOptions& options) : HostTerminal(options, kSteadyClock) {}

void HostTerminal::Start() {
  if (phase_ != Phase::kNew) return;
  phase_ = Phase::kStarted;
  Take();
}

TerminalEnd HostTerminal::Finish(const CellGrid& cells) {
  if (phase_ == Phase::kFinished) return {};
  Start();
  phase_ = Phase::kFinished;
  return Leave(cells);
}

void HostTerminal::Abandon() {
  if (phase_ == Phase::kStarted) LeaveNow();
  phase_ = Phase::kFinished;
}

void HostTerminal::Present(const CellGrid& cells, Presentation presentation) {
  if (phase_ == Phase::kStarted) Show(cells, presentation);
}

bool HostTerminal::FrameDue() { return phase_ == Phase::kStarted && Due(); }

Key HostTerminal::Poll() { return phase_ == Phase::kStarted ? Read(false) : Key::kNone; }

Key HostTerminal::Wait() { return phase_ == Phase::kStarted ? Read(true) : Key::kNone; }

bool HostTerminal::KeysMayCome() const { return phase_ == Phase::kStarted && Tended(); }

int HostTerminal::Pending() const { return PendingHostSignal(); }

std::string HostTerminal::Name(int signal_number) const { return HostSignalName(signal_number); }

}  // namespace tamrix
