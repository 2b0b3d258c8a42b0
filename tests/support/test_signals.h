// A double of the requests to end the run, for the readers and the run: the
// request is raised by setting `signal`, at any moment a test chooses.

#ifndef TAMRIX_TESTS_SUPPORT_TEST_SIGNALS_H_
#define TAMRIX_TESTS_SUPPORT_TEST_SIGNALS_H_

#include <string>

#include "platform/signals.h"

namespace tamrix {

class TestSignals : public Signals {
 public:
  int Pending() const override { return signal; }
  // `name` when set, else "SIG" and the number.
  std::string Name(int signal_number) const override {
    return name.empty() ? "SIG" + std::to_string(signal_number) : name;
  }

  int signal = 0;
  std::string name;
};

}  // namespace tamrix

#endif  // TAMRIX_TESTS_SUPPORT_TEST_SIGNALS_H_
