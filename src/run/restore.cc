#include "run/restore.h"

#include <cstdint>
#include <memory>
#include <string>

#include "base/failure.h"
#include "bbs/bbs_config.h"
#include "bbs/file_database.h"
#include "bbs/record.h"
#include "run/change_list.h"
#include "run/start_screen.h"

namespace tamrix {
namespace {

struct Counts {
  std::uint64_t rows = 0;     // the rows of the list
  std::uint64_t written = 0;  // records given back their old slots
  std::uint64_t already = 0;  // records that held them already
  std::uint64_t skipped = 0;  // records that changed since
};

std::string Report(const Counts& counts) {
  const std::string restored = std::to_string(counts.written + counts.already);
  const std::string rows = std::to_string(counts.rows);
  const std::string skipped = std::to_string(counts.skipped) + " skipped, changed since";
  if (counts.already == 0) return "restored " + restored + " of " + rows + " records; " + skipped;
  return "restored " + restored + " of " + rows + ", " + std::to_string(counts.already) +
         " already; " + skipped;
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
      outcome_.errors.push_back(failure.what());
      outcome_.exit_status = kExitError;
      if (begun_) outcome_.report = Report(counts_);
    }
  }

 private:
  // Ends the restore for a request to end the run.
  bool Signalled(const std::string& where) {
    const int signal = signals_.Pending();
    if (signal == 0) return false;
    outcome_.signal = signal;
    outcome_.exit_status = 128 + signal;
    outcome_.errors.push_back("stopped by " + signals_.Name(signal) + " " + where);
    return true;
  }

  void Sequence() {
    const std::string home_dir = HomeDir(env_);
    std::unique_ptr<File> list =
        files_.OpenHostFile(options_.list_path, HostOpenMode::kRead, kChangeListSubject);
    if (Signalled("before reading MAKEWILD.DAT; nothing was changed")) return;

    BbsConfig config;
    if (ReadBbsConfig(files_, home_dir, config, signals_, /*keep_empty=*/true) != 0) {
      Signalled("while reading MAKEWILD.DAT; nothing was changed");
      return;
    }
    if (!IsSupportedVersion(config)) {
      outcome_.exit_status = kExitRefused;
      outcome_.errors.push_back(VersionRefusal(config));
      return;
    }
    OpenFileDatabase(files_, home_dir, config, clock_, db_, options_.dry_run,
                     /*create_missing=*/false);

    if (!CheckList(*list)) return;
    if (Signalled("before the first record; nothing was changed")) return;

    begun_ = true;
    if (options_.dry_run) {
      outcome_.notices.push_back(
          "dry run: nothing was written; the counts are what a restore would do");
    }
    ChangeListReader reader(*list);
    ChangeListRow row;
    std::string error;
    FileRecord record;
    while (reader.Next(row, error)) {
      if (!error.empty()) {
        if (!row.terminated) break;  // the incomplete last row, left out as the check found
        throw Failure(std::string(kChangeListSubject) + ": " + options_.list_path + " line " +
                      std::to_string(row.line) + " changed while it was read: " + error);
      }
      if (row.record > db_.record_count) {
        throw Failure(std::string(kChangeListSubject) + ": " + options_.list_path + " line " +
                      std::to_string(row.line) + " changed while it was read");
      }
      RestoreRecord(row, record);
      if (Signalled("after record " + std::to_string(row.record) +
                    "; later rows were not restored")) {
        CloseFileDatabase(db_);
        outcome_.report = Report(counts_);
        return;
      }
    }
    CloseFileDatabase(db_);
    list->Close();
    outcome_.report = Report(counts_);
    // A restore that changed nothing says why, plainly.
    if (counts_.rows == 0) {
      outcome_.notices.push_back(options_.list_path +
                                 " holds no rows; there was nothing to restore");
    } else if (counts_.written + counts_.already == 0) {
      outcome_.notices.push_back("no row matched its record; the list may be of another database");
    }
  }

  void RestoreRecord(const ChangeListRow& row, FileRecord& record) {
    ReadRecord(db_, row.record, record);
    const KeySlots slots = KeySlotsOf(record);
    const bool same_file = ListText(ReadTextField(record, kFileNamePosition)) == row.name;
    if (same_file && slots == row.new_slots) {
      WriteSlots(db_, row.record, record, row.old_slots);
      ++counts_.written;
    } else if (same_file && slots == row.old_slots) {
      ++counts_.already;
    } else {
      ++counts_.skipped;
    }
  }

  // Reads the whole list; true when every row is sound. Otherwise the bad
  // rows are named and the status is 1.
  bool CheckList(File& list) {
    ChangeListReader reader(list);
    ChangeListRow row;
    std::string error;
    std::uint64_t bad = 0;
    auto name = [&](const std::string& what) {
      ++bad;
      outcome_.errors.push_back(options_.list_path + " line " + std::to_string(row.line) + ": " +
                                what);
    };
    while (reader.Next(row, error)) {
      if (!error.empty()) {
        if (!row.terminated) {
          // A write stopped part of the way leaves its row without its line
          // end; that row's record was never written.
          outcome_.notices.push_back(options_.list_path + " line " + std::to_string(row.line) +
                                     ": left out an incomplete last row");
          break;
        }
        name(error);
      } else if (row.record > db_.record_count) {
        name("record " + std::to_string(row.record) + " is beyond the last record of " +
             kFileDatabaseName + ", " + std::to_string(db_.record_count));
      } else {
        ++counts_.rows;
      }
      if (Signalled("while reading the change list; nothing was changed")) return false;
    }
    if (bad == 0) return true;
    outcome_.errors.push_back(options_.list_path + ": " + std::to_string(bad) + " malformed " +
                              (bad == 1 ? "row" : "rows") + "; nothing was restored");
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
  Restore(env, files, signals, clock, options, outcome).Run();
  return outcome;
}

}  // namespace tamrix
