// A monotonic clock that stands still until a test moves it.

#ifndef TAMRIX_TESTS_SUPPORT_TEST_CLOCK_H_
#define TAMRIX_TESTS_SUPPORT_TEST_CLOCK_H_

#include <cstdint>

#include "base/clock.h"

namespace tamrix {

class TestClock : public Clock {
 public:
  std::uint64_t NowMicros() const override { return now; }

  std::uint64_t now = 0;
};

}  // namespace tamrix

#endif  // TAMRIX_TESTS_SUPPORT_TEST_CLOCK_H_
