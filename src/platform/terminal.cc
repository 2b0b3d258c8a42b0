#include "platform/terminal.h"

#include <string>
#include <utility>

namespace tamrix {
namespace {

const SteadyClock kSteadyClock;

}  // namespace

void TerminalEnd::Unwritten(std::string_view error_text) {
  output_error = "final screen not written: " + std::string(error_text);
}

void TerminalEnd::Cut(int signal_number) {
  output_error = "final screen not written: the terminal was not taking it";
  signal = signal_number;
}

HostTerminal::HostTerminal(const TerminalOptions& options) : HostTerminal(options, kSteadyClock) {}

HostTerminal::HostTerminal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HostTerminal::~HostTerminal() { Abandon(); }

void HostTerminal::Abandon() {
  if (phase_ == Phase::kStarted) impl_->Abandon();
  phase_ = Phase::kFinished;
}

void HostTerminal::Start() {
  if (phase_ != Phase::kNew) return;
  phase_ = Phase::kStarted;
  impl_->Start();
}

TerminalEnd HostTerminal::Finish(const CellGrid& cells) {
  if (phase_ == Phase::kFinished) return {};
  Start();
  phase_ = Phase::kFinished;
  return impl_->Finish(cells);
}

void HostTerminal::Bell() { impl_->Bell(); }

void HostTerminal::Invalidate() { impl_->Invalidate(); }

void HostTerminal::Present(const CellGrid& cells, Presentation presentation) {
  if (phase_ == Phase::kStarted) impl_->Present(cells, presentation);
}

bool HostTerminal::FrameDue() { return phase_ == Phase::kStarted && impl_->FrameDue(); }

Key HostTerminal::Poll() { return phase_ == Phase::kStarted ? impl_->Poll() : Key::kNone; }

Key HostTerminal::Wait() { return phase_ == Phase::kStarted ? impl_->Wait() : Key::kNone; }

bool HostTerminal::KeysMayCome() const { return phase_ == Phase::kStarted && impl_->KeysMayCome(); }

int HostTerminal::Pending() const { return PendingHostSignal(); }

std::string HostTerminal::Name(int signal_number) const { return HostSignalName(signal_number); }

}  // namespace tamrix
