#include "platform/windows/console_writer.h"

#include <chrono>
#include <utility>

#include "platform/windows/io.h"

namespace tamrix {

ConsoleWriter::ConsoleWriter(HANDLE out)
    : shared_(std::make_shared<Shared>()), thread_(Run, shared_, out) {}

ConsoleWriter::~ConsoleWriter() {
  bool stuck = false;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->stop = true;
    stuck = shared_->busy;
  }
  shared_->changed.notify_all();
  // The thread holds its own share of the state: one left in a write
  // outlives this object safely.
  if (stuck && !WaitFree(1'000)) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void ConsoleWriter::Run(const std::shared_ptr<Shared>& shared, HANDLE out) {
  std::unique_lock<std::mutex> lock(shared->mutex);
  for (;;) {
    shared->changed.wait(lock, [&] { return shared->busy || shared->stop; });
    if (!shared->busy) return;  // stopped with nothing to write
    const std::string bytes = std::move(shared->bytes);
    lock.unlock();
    const DWORD error = WriteText(out, bytes) ? DWORD{0} : ::GetLastError();
    lock.lock();
    if (error != 0 && shared->error == 0) shared->error = error;
    shared->busy = false;
    shared->changed.notify_all();
  }
}

WriteSomeResult ConsoleWriter::WriteSome(std::string_view bytes) {
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->error != 0) return {0, static_cast<int>(shared_->error)};
    if (shared_->busy || bytes.empty()) return {};
    shared_->bytes.assign(bytes);
    shared_->busy = true;
  }
  shared_->changed.notify_all();
  return {bytes.size(), 0};
}

bool ConsoleWriter::WaitFree(std::uint32_t timeout_ms) {
  std::unique_lock<std::mutex> lock(shared_->mutex);
  return shared_->changed.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                   [&] { return !shared_->busy; });
}

}  // namespace tamrix
