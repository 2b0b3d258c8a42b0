#include "run/restore.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "base/failure.h"
#include "bbs/bbs_config.h"
#include "bbs/file_database.h"
#include "bbs/record.h"
#include "run/change_list.h"
#include "run/start_screen.h"
#include "terminal/cp437.h"

namespace tamrix {
namespace {

// The malformed rows of a list named one by one; any more are counted.
constexpr std::uint64_t kNamedRows = 20;

struct Counts {
  std::uint64_t rows = 0;     // the rows of the list
  std::uint64_t written = 0;  // records given back their old slots
  std::uint64_t already = 0;  // records that held them already
  std::uint64_t skipped = 0;  // records that changed since
  std::uint64_t mended = 0;   // of those written, records that were part-written
};

// Fits in 80 columns after "tamrix: " with counts of up to seven digits.
std::string Report(const Counts& counts) {
  const std::string restored = std::to_string(counts.written + counts.already);
  const std::string rows = std::to_string(counts.rows);
  const std::string skipped = std::to_string(counts.skipped);
  if (counts.already == 0) {
    return "restored " + restored + " of " + rows + " records; " + skipped +
           " skipped, changed since";
  }
  return "restored " + restored + " of " + rows + ", " + std::to_string(counts.already) +
         " already; " + skipped + " changed since";
}

// What tells whether a list is still the one that was checked.
struct ListStamp {
  FileIdentity identity;
  std::uint64_t length = 0;
  std::uint64_t modified = 0;
  bool operator==(const ListStamp&) const = default;
};

ListStamp StampOf(File& list) { return {list.Identity(), list.Length(), list.ModifiedTime()}; }

// Where a write of record n's slots can have been cut short: the byte of
// its slots at which a 4 KiB block of the file begins, or 0 when the
// blocks hold the slots whole.
std::size_t SplitOfSlots(std::uint64_t n) {
  constexpr std::uint64_t kBlock = 4096;
  const std::uint64_t slots = (n - 1) * kRecordSize + KeySlotPosition(1) - 1;
  const std::uint64_t split = kBlock - slots % kBlock;
  return split < kAllKeySlotsBytes ? static_cast<std::size_t>(split) : 0;
}

// Whether `slots` are `first` before byte `split` and `second` from it on.
bool IsMixOf(const KeySlots& slots, std::size_t split, const KeySlots& first,
             const KeySlots& second) {
  const auto at = static_cast<std::ptrdiff_t>(split);
  return std::equal(slots.begin(), slots.begin() + at, first.begin()) &&
         std::equal(slots.begin() + at, slots.end(), second.begin() + at);
}

// Whether `text` is the list text of `bytes` (ListText, without making it).
bool IsListTextOf(std::string_view text, std::string_view bytes) {
  for (const char byte : bytes) {
    const std::string_view glyph = Cp437Glyph(static_cast<std::uint8_t>(byte));
    if (!text.starts_with(glyph)) return false;
    text.remove_prefix(glyph.size());
  }
  return text.empty();
}

// Whether a name cell names the file `name`: as it stands, or as a cell
// that a spreadsheet would take for a formula is written, after an
// apostrophe.
bool NamesFile(std::string_view cell, std::string_view name) {
  if (IsListTextOf(cell, name)) return true;
  return cell.size() > 1 && cell[0] == '\'' &&
         std::string_view("=+-@").find(cell[1]) != std::string_view::npos &&
         IsListTextOf(cell.substr(1), name);
}

class Restore {
 public:
  Restore(const Environment& env, FileSystem& files, const Signals& signals, const Clock& clock,
          const RestoreOptions& options, RunOutcome& outcome)
      : env_(env),
        files_(files),
        signals_(signals),
        clock_(clock),
        options_(options),
        outcome_(outcome) {}

  void Run() {
    try {
      Sequence();
    } catch (const std::exception& failure) {
      // A Failure carries its cause; anything else (exhausted memory) is a
      // failure of the restore all the same.
      AddFailure(failure, env_, outcome_);
      if (begun_) Finish();
    }
  }

 private:
  // The report line, and the notice of the records mended.
  void Finish() {
    outcome_.report = Report(counts_);
    if (counts_.mended == 0) return;
    // Fits in 80 columns after "tamrix: notice: " with a count of up to
    // seven digits.
    const std::string records = std::to_string(counts_.mended) + " part-written " +
                                (counts_.mended == 1 ? "record" : "records");
    outcome_.notices.push_back(db_.DryRun() ? "would mend " + records + ", as a kill leaves one"
                                            : "mended " + records + ", as a killed run leaves one");
  }

  std::string ListLine(std::uint64_t line) const {
    return std::string(kChangeListSubject) + ": " + options_.list_path + " line " +
           std::to_string(line);
  }

  void Sequence() {
    const std::string home_dir = HomeDir(env_);
    std::unique_ptr<File> list =
        files_.OpenHostFile(options_.list_path, HostOpenMode::kRead, kChangeListSubject);
    const ListStamp checked = StampOf(*list);
    if (StoppedBeforeAnyChange(signals_, signals_.Pending(), "before reading MAKEWILD.DAT",
                               outcome_))
      return;

    BbsConfig config;
    if (StoppedBeforeAnyChange(
            signals_,
            ReadBbsConfig(files_, home_dir, config, signals_,
                          options_.dry_run ? "the dry run" : "the restore", HomeNote(env_)),
            "while reading MAKEWILD.DAT", outcome_)) {
      return;
    }
    if (!IsSupportedVersion(config)) {
      outcome_.exit_status = kExitRefused;
      outcome_.errors.push_back(VersionRefusal(config));
      return;
    }
    db_.Open(files_, home_dir, config, clock_,
             options_.dry_run ? DatabaseWrites::kDryRun : DatabaseWrites::kYes, IfMissing::kFail);

    if (!CheckList(*list, checked.length)) return;
    list->Close();
    if (StoppedBeforeAnyChange(signals_, signals_.Pending(), "before the first record", outcome_))
      return;

    // The rows restored are those checked: the list is read again only
    // while its name stands for the same file, of the same length, not
    // written since, and no further than the length checked.
    list = files_.OpenHostFile(options_.list_path, HostOpenMode::kRead, kChangeListSubject);
    if (StampOf(*list) != checked) {
      throw Failure(std::string(kChangeListSubject) + ": " + options_.list_path +
                    " changed after it was checked (is a run still writing it?); nothing was "
                    "restored");
    }
    begun_ = true;
    if (db_.DryRun()) {
      outcome_.notices.push_back(
          "dry run: nothing written; the counts are what a restore would do");
    }
    ChangeListReader reader(*list, checked.length);
    ChangeListRow row;
    std::string error;
    while (reader.Next(row, error)) {
      if (row.incomplete) break;  // left out, as the check found
      if (!error.empty())
        throw Failure(ListLine(row.line) + " changed while it was read: " + error);
      if (row.record > db_.RecordCount()) {
        throw Failure(ListLine(row.line) + " changed while it was read");
      }
      RestoreRecord(row);
      if (const int signal = signals_.Pending()) {
        EndBySignal(signals_, signal,
                    "after record " + std::to_string(row.record) + "; later rows were not restored",
                    outcome_);
        db_.Close();
        Finish();
        return;
      }
    }
    db_.Close();
    list->Close();
    Finish();
    // A restore that changed nothing says why, plainly.
    if (counts_.rows == 0) {
      outcome_.notices.push_back(options_.list_path +
                                 " holds no rows; there was nothing to restore");
    } else if (counts_.written + counts_.already == 0) {
      outcome_.notices.push_back("no row matched its record; the list may be of another database");
    }
  }

  void RestoreRecord(const ChangeListRow& row) {
    db_.Aged();  // what may be written is read again once it has aged
    const FileRecord& record = db_.Read(row.record);
    // A record the BBS no longer has in use is never written.
    if (!IsRecordInUse(record)) {
      ++counts_.skipped;
      return;
    }
    const KeySlots slots = KeySlotsOf(record);
    // The name as the renewal read it, with the new slots in place: a name
    // whose length byte runs on into the slots takes in some of their bytes.
    FileRecord renewed = record;
    std::memcpy(SlotsIn(renewed), row.new_slots.data(), row.new_slots.size());
    const bool same_file = NamesFile(row.name, ReadTextField(renewed, kFileNamePosition));
    // A write of either cut short at a block of the file: a killed renewal
    // leaves new then old, a killed restore old then new.
    const std::size_t split = SplitOfSlots(row.record);
    const bool part_written = split != 0 && slots != row.new_slots &&
                              (IsMixOf(slots, split, row.new_slots, row.old_slots) ||
                               IsMixOf(slots, split, row.old_slots, row.new_slots));
    if (same_file && slots == row.old_slots) {
      ++counts_.already;
    } else if (same_file && (slots == row.new_slots || part_written)) {
      if (part_written) ++counts_.mended;
      db_.WriteSlots(row.record, record, row.old_slots);
      ++counts_.written;
    } else {
      ++counts_.skipped;
    }
  }

  // Reads the list's first `length` bytes; true when every row is sound.
  // Otherwise the bad rows are named (the first kNamedRows of them, the
  // rest counted) and the status is 1.
  bool CheckList(File& list, std::uint64_t length) {
    ChangeListReader reader(list, length);
    ChangeListRow row;
    std::string error;
    std::uint64_t bad = 0;
    auto name = [&](const std::string& what) {
      if (++bad > kNamedRows) return;
      outcome_.errors.push_back(options_.list_path + " line " + std::to_string(row.line) + ": " +
                                what);
    };
    while (reader.Next(row, error)) {
      if (row.incomplete) {
        // A write stopped part of the way leaves its row without its line
        // end; that row's record was never written.
        outcome_.notices.push_back(options_.list_path + " line " + std::to_string(row.line) +
                                   ": left out an incomplete last row");
        break;
      }
      if (!error.empty()) {
        name(error);
      } else if (row.record > db_.RecordCount()) {
        name("record " + std::to_string(row.record) + " is beyond the last record of " +
             kFileDatabaseName + ", " + std::to_string(db_.RecordCount()));
      } else {
        ++counts_.rows;
      }
      if (StoppedBeforeAnyChange(signals_, signals_.Pending(), "while reading the change list",
                                 outcome_)) {
        return false;
      }
    }
    if (bad == 0) return true;
    outcome_.errors.push_back(
        options_.list_path + ": " + std::to_string(bad) + " malformed " +
        (bad == 1 ? "row" : "rows") +
        (bad > kNamedRows ? ", the first " + std::to_string(kNamedRows) + " named" : "") +
        "; nothing was restored");
    outcome_.exit_status = kExitError;
    return false;
  }

  const Environment& env_;
  FileSystem& files_;
  const Signals& signals_;
  const Clock& clock_;
  const RestoreOptions& options_;
  RunOutcome& outcome_;
  FileDatabase db_;
  Counts counts_;
  bool begun_ = false;
};

}  // namespace

RunOutcome RunRestore(const Environment& env, FileSystem& files, const Signals& signals,
                      const Clock& clock, const RestoreOptions& options) {
  RunOutcome outcome;
  RunFilesGuard streams(files, options.streams, nullptr, outcome);
  Restore(env, streams, signals, clock, options, outcome).Run();
  return outcome;
}

}  // namespace tamrix
