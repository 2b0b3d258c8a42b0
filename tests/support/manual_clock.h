// A clock for tests: the time is what the test sets.

#ifndef TAMRIX_TESTS_SUPPORT_MANUAL_CLOCK_H_
#define TAMRIX_TESTS_SUPPORT_MANUAL_CLOCK_H_

#include <cstdint>

#include "base/clock.h"

namespace tamrix {

class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::uint64_t start = 1'000'000) : now_(start) {}

  std::uint64_t NowMicros() const override { return now_; }
  void Advance(std::uint64_t micros) { now_ += micros; }

 private:
  std::uint64_t now_;
};

}  // namespace tamrix

#endif  // TAMRIX_TESTS_SUPPORT_MANUAL_CLOCK_H_
