// The restore: undoes a renewal from its change list (run/change_list.h),
// record by record, without undoing what changed since. The database is
// found as for a renewal (the home directory, MAKEWILD.DAT, the version
// gate); BADKEYS.LST is not read, nothing is created or deleted, and there
// is no screen: what happened is told on standard error alone.
//
// The whole list is checked first; a single malformed row (or a record
// number beyond the file) and nothing is written. Only a last row cut short
// (run/change_list.h) is left out, with a notice. Then the list is read
// again, no further than the length checked, and only while it is still the
// file checked, of the same length and not written since; memory does not
// grow with the list. For each row, the record's old_slots are put back only
// while the record is in use, its file name, as list text with new_slots in
// place, is the row's name (or the name after an apostrophe, as a cell that
// begins with =, +, - or @ is written), and it holds the row's new_slots, or
// slots that are one of old_slots and new_slots before the first byte of a
// 4 KiB block of the file that falls inside them and the other from it on (a
// record whose write a killed renewal or restore cut short: counted as
// restored, and on a notice of its own). A record that already holds
// old_slots (a run stopped between a row and its record) counts as restored;
// any other is left alone and counted as skipped. Each record is written
// whole, one at a time, a failed write put back, and a request to end the run
// is taken between two records.

#ifndef TAMRIX_RUN_RESTORE_H_
#define TAMRIX_RUN_RESTORE_H_

#include <string>

#include "base/clock.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/signals.h"
#include "run/run.h"

namespace tamrix {

struct RestoreOptions {
  std::string list_path;  // the change list, a host path
  // The same checks and counts, but the database is only read.
  bool dry_run = false;
  // As for a renewal (run.h).
  StandardFiles streams;
};

// Runs the restore. Never throws: a failure ends it with its cause in the
// outcome and status 1; a refused BBS version gives status 2, a request to
// end the run 128 + its signal. The report line reads e.g. "restored 2450
// of 2456 records; 6 skipped, changed since" (the rows of the list, those
// restored, those left alone); with records that were restored already
// "restored 2450 of 2456, 3 already; 3 changed since". With figures of up
// to seven digits either fits in 80 columns.
RunOutcome RunRestore(const Environment& env, FileSystem& files, const Signals& signals,
                      const Clock& clock, const RestoreOptions& options);

}  // namespace tamrix

#endif  // TAMRIX_RUN_RESTORE_H_
