// The file pass: every record of the file database in file order, with the
// percentage of progress on row 4, a panel for every record in use (file
// line, description, old keys, screened words, new keys), the keys written
// back where they change, and one keyboard poll after every record (Space
// stops, P pauses).
// Then the closing summary.

#ifndef TAMRIX_RUN_FILE_PASS_H_
#define TAMRIX_RUN_FILE_PASS_H_

#include <cstdint>

#include "platform/signals.h"
#include "run/run_state.h"

namespace tamrix {

struct PassResult {
  enum class End { kLastRecord, kStopKey, kSignal };
  End end = End::kLastRecord;
  std::uint64_t last_record = 0;  // the record handled last (0: none)
  int signal = 0;                 // for kSignal
};

// The percentage of records visited when record n of a file of `length`
// bytes has been reached: n * 100 * kRecordSize / length, halves rounded up, in
// whole numbers.
int PercentDone(std::uint64_t n, std::uint64_t length);

// Runs the pass over records 1..record_count of the open database. Ends after
// the last record, after the record at which Space was taken, or between
// two records when a terminating signal has come.
PassResult RunFilePass(RunState& state, const Signals& signals);

// Row 18: the number of files handled; row 20: the reminder to rebuild the
// BBS's file indexes (not after a dry run).
void ShowClosingSummary(RunState& state);

}  // namespace tamrix

#endif  // TAMRIX_RUN_FILE_PASS_H_
