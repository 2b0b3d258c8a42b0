// The monotonic clock, behind an interface so that tests can set the time.
// Reading it costs no system call on the hosts built for (the vDSO on Linux,
// QueryPerformanceCounter on Windows).

#ifndef TAMRIX_BASE_CLOCK_H_
#define TAMRIX_BASE_CLOCK_H_

#include <chrono>
#include <cstdint>

namespace tamrix {

class Clock {
 public:
  virtual ~Clock() = default;

  // Microseconds since an arbitrary moment; never goes back.
  virtual std::uint64_t NowMicros() const = 0;
};

class SteadyClock final : public Clock {
 public:
  std::uint64_t NowMicros() const override {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  }
};

}  // namespace tamrix

#endif  // TAMRIX_BASE_CLOCK_H_
