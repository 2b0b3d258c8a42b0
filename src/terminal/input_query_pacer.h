// When a poll of the keyboard asks the system whether keys have come. A poll
// comes with every record and asking costs a system call, so a poll asks
// only at the first poll (keys typed ahead wait from the start), after a
// query that found input (more may wait than one read takes), and otherwise
// once a millisecond has passed since the last query.

#ifndef TAMRIX_TERMINAL_INPUT_QUERY_PACER_H_
#define TAMRIX_TERMINAL_INPUT_QUERY_PACER_H_

#include <cstdint>

#include "base/clock.h"

namespace tamrix {

class InputQueryPacer {
 public:
  // The longest time a poll goes without asking after a query that
  // found nothing.
  static constexpr std::uint64_t kIntervalMicros = 1000;

  explicit InputQueryPacer(const Clock& clock) : clock_(clock) {}

  // Whether the poll now should ask the system.
  bool ShouldQuery() const { return found_ || clock_.NowMicros() - last_ >= kIntervalMicros; }

  // The system was asked now; `found_input` says whether input had come.
  void NoteQuery(bool found_input) {
    found_ = found_input;
    last_ = clock_.NowMicros();
  }

 private:
  const Clock& clock_;
  bool found_ = true;  // nothing asked yet: keys may wait from the start
  std::uint64_t last_ = 0;
};

}  // namespace tamrix

#endif  // TAMRIX_TERMINAL_INPUT_QUERY_PACER_H_
