// The thread that writes a console's frame bytes. WriteConsoleW returns only
// once the console has taken the text, which a console that shows it slowly
// (or that a selection holds) makes last: the run hands the bytes to this
// thread and goes on, so that a slow console never slows the pass.

#ifndef TAMRIX_PLATFORM_WINDOWS_CONSOLE_WRITER_H_
#define TAMRIX_PLATFORM_WINDOWS_CONSOLE_WRITER_H_

#include <windows.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "terminal/frame_queue.h"

namespace tamrix {

class ConsoleWriter final : public FrameWriter {
 public:
  explicit ConsoleWriter(HANDLE out);
  // Waits for the thread, unless it is still in a write the console does
  // not finish: then it is left to end with the process.
  ~ConsoleWriter() override;
  ConsoleWriter(const ConsoleWriter&) = delete;
  ConsoleWriter& operator=(const ConsoleWriter&) = delete;

  // All of `bytes` when the thread is free (it writes them), none while it
  // is still writing (full); the error of a failed write once one failed.
  WriteSomeResult WriteSome(std::string_view bytes) override;

  // Waits at most `timeout_ms` for the thread to be free; whether it is.
  bool WaitFree(std::uint32_t timeout_ms);

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::string bytes;  // what the thread is to write, while busy
    bool busy = false;
    bool stop = false;
    DWORD error = 0;
  };
  static void Run(const std::shared_ptr<Shared>& shared, HANDLE out);

  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_WINDOWS_CONSOLE_WRITER_H_
