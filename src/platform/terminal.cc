#include "platform/terminal.h"

#include <utility>

namespace tamrix {

HostTerminal::HostTerminal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HostTerminal::~HostTerminal() { impl_->Abandon(); }

void HostTerminal::Start() { impl_->Start(); }

TerminalEnd HostTerminal::Finish(const ScreenCells& cells) { return impl_->Finish(cells); }

void HostTerminal::Bell() { impl_->Bell(); }

void HostTerminal::Invalidate() { impl_->Invalidate(); }

void HostTerminal::Present(const ScreenCells& cells, bool now) { impl_->Present(cells, now); }

std::string HostTerminal::Poll() { return impl_->Poll(); }

std::string HostTerminal::Wait() { return impl_->Wait(); }

int HostTerminal::Pending() const { return impl_->Pending(); }

std::string HostTerminal::Name(int signal_number) const { return impl_->Name(signal_number); }

}  // namespace tamrix
