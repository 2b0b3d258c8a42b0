// The run sequence: from the environment to the closing summary, with the
// one error exit that every failure ends in.

#ifndef TAMRIX_RUN_RUN_H_
#define TAMRIX_RUN_RUN_H_

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "console/console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/signals.h"

namespace tamrix {

// Exit statuses.
constexpr int kExitNormal = 0;
constexpr int kExitError = 1;
constexpr int kExitRefused = 2;
constexpr int kExitUsage = 64;

class ChangeListWriter;

struct RunOptions {
  // The whole run as usual, but the file database is only read and nothing
  // is written or deleted.
  bool dry_run = false;
  // The change list, created for the run and still empty: it receives the
  // header when the pass begins and a row before each record whose key
  // slots change is written (or, in a dry run, would be). A run that ends
  // before its pass removes it. Null: no change list.
  ChangeListWriter* changes = nullptr;
  // Standard output and error where they are files: no BBS file may be one.
  StandardFiles streams;
};

struct RunOutcome {
  int exit_status = kExitNormal;
  int signal = 0;                    // the terminating signal that ended the run
  std::vector<std::string> errors;   // lines for standard error: cause, signal, refusal, warning
  std::string report;                // what the pass did, once it began
  std::vector<std::string> notices;  // lines for standard error, after those
  // The stream is a BBS file that the run opened, or a file that may be one
  // it did not get to open: nothing goes to it.
  bool output_is_bbs_file = false;
  bool error_is_bbs_file = false;
};

// The file system a run opens the BBS files through: `files` itself, but a
// BBS file it opens that is one of the run's own files is a failure, and is
// never read or written as the BBS's:
// - standard output or standard error (`tamrix >>ALLFILES.DAT` in a batch
//   file): "standard output goes into ALLFILES.DAT, a BBS file; nothing was
//   changed", and `outcome` marks the stream;
// - the change list, when there is one (a BBS file that was missing, so
//   that the list was created in its place): "BADKEYS.LST: <path> is the
//   change list <list> of this run ..."; so is a BBS file whose name the
//   list has in another case, "ALLFILES.DAT: the change list <list> has its
//   name ...".
// `files`, `list` and `outcome` must outlive the guard.
class RunFilesGuard : public FileSystem {
 public:
  RunFilesGuard(FileSystem& files, const StandardFiles& streams, const ChangeListWriter* list,
                RunOutcome& outcome)
      : files_(files), streams_(streams), list_(list), outcome_(outcome) {}

  std::unique_ptr<File> Open(std::string_view dos_path, OpenMode mode, std::string_view subject,
                             bool* created = nullptr) override;
  std::unique_ptr<File> OpenHostFile(std::string_view host_path, HostOpenMode mode,
                                     std::string_view subject) override {
    return NotTheList(files_.OpenHostFile(host_path, mode, subject), subject);
  }
  void DeleteIfEmpty(const File& opened, std::string_view subject) override {
    files_.DeleteIfEmpty(opened, subject);
  }

 private:
  std::unique_ptr<File> NotTheList(std::unique_ptr<File> file, std::string_view subject) const;

  FileSystem& files_;
  StandardFiles streams_;
  const ChangeListWriter* list_;
  RunOutcome& outcome_;
};

// The BBS home directory: WCHOME, else HOMEPATH, with a backslash put at
// its end when it has none. Throws Failure when neither is set.
std::string HomeDir(const Environment& env);

// Where the home directory came from, for a message that cannot find its
// files: "the home directory is WCHOME=C:\WC" (the value as ShownPath shows
// it), or the same for HOMEPATH with a word that WCHOME was not set. Empty
// when neither is set.
std::string HomeNote(const Environment& env);

// Ends `outcome` as failed: status 1, the cause, and where the variable that
// names the home directory holds quotes (as cmd's set keeps them), a line
// that says so.
void AddFailure(const std::exception& failure, const Environment& env, RunOutcome& outcome);

// The lines the outcome puts on standard error, in order, without line
// ends: "tamrix: " and each cause, signal or warning line, then the report
// (as FittedLines cuts it), then "tamrix: notice: " and each notice. With
// figures of up to seven digits and names of up to 12 characters each fits
// in 80 columns (a host path or the list's name in one may make it longer).
std::vector<std::string> StandardErrorLines(const RunOutcome& outcome);

// "3000 records, 2708 in use, 2456 changed, 252 kept; ran to the end": the
// records of the file, those in use visited, those whose key slots changed
// (written) and those whose slots stayed (not written), then how the pass
// ended (`end`).
std::string PassReport(std::uint64_t records, std::uint64_t in_use, std::uint64_t changed,
                       std::uint64_t kept, std::string_view end);

// `line` as the lines that say it after "tamrix: ": itself where that fits
// in 80 columns, else cut after its last "; " that leaves the first within
// them, the rest on a second line.
std::vector<std::string> FittedLines(std::string_view line);

// The steps that a renewal and a restore share. Each that ends the run puts
// why into `outcome`.

// Ends the run for a terminating signal: "stopped by <signal> <where>", and
// status 128 + the signal.
void EndBySignal(const Signals& signals, int signal, const std::string& where, RunOutcome& outcome);

// True, the run ended by the signal, when `signal` is not 0: "stopped by
// <signal> <when>; nothing was changed" (`when`: "before reading
// MAKEWILD.DAT", "while reading MAKEWILD.DAT").
bool StoppedBeforeAnyChange(const Signals& signals, int signal, std::string_view when,
                            RunOutcome& outcome);

// Runs the whole sequence on the console. Never throws: a failure ends in
// ErrorExit, and the outcome carries its cause. `clock` tells the pass how
// old the records it read ahead are.
RunOutcome RunTamrix(const Environment& env, FileSystem& files, Console& console,
                     const Signals& signals, const Clock& clock, const RunOptions& options = {});

}  // namespace tamrix

#endif  // TAMRIX_RUN_RUN_H_
