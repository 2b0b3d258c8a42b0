// The run sequence: from the environment to the closing summary, with the
// one error exit that every failure ends in.

#ifndef TAMRIX_RUN_RUN_H_
#define TAMRIX_RUN_RUN_H_

#include <string>
#include <vector>

#include "console/console.h"
#include "platform/clock.h"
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
  std::vector<std::string> errors;   // lines for standard error: cause, signal, refusal
  std::string report;                // what the pass did, once it began
  std::vector<std::string> notices;  // lines for standard error, after those
  // The stream is a BBS file that the run opened, or a file that may be one
  // it did not get to open: nothing goes to it.
  bool output_is_bbs_file = false;
  bool error_is_bbs_file = false;
};

// The file system of a run: `files` itself, but a BBS file it opens that
// is standard output or standard error (`tamrix >>ALLFILES.DAT` in a batch
// file) is a failure, "standard output goes into ALLFILES.DAT, a BBS file;
// nothing was changed", and `outcome` marks the stream. `files` and
// `outcome` must outlive the guard.
class StandardFilesGuard : public FileSystem {
 public:
  StandardFilesGuard(FileSystem& files, const StandardFiles& streams, RunOutcome& outcome)
      : files_(files), streams_(streams), outcome_(outcome) {}

  std::unique_ptr<File> Open(std::string_view dos_path, OpenMode mode, std::string_view subject,
                             bool* created = nullptr) override;
  std::unique_ptr<File> OpenHostFile(std::string_view host_path, HostOpenMode mode,
                                     std::string_view subject) override {
    return files_.OpenHostFile(host_path, mode, subject);
  }
  void DeleteIfEmpty(const File& opened, std::string_view subject) override {
    files_.DeleteIfEmpty(opened, subject);
  }

 private:
  FileSystem& files_;
  StandardFiles streams_;
  RunOutcome& outcome_;
};

// The BBS home directory: WCHOME, else HOMEPATH, with a backslash put at
// its end when it has none. Throws Failure when neither is set.
std::string HomeDir(const Environment& env);

// Where the home directory came from, for a message that cannot find its
// files: "the home directory is WCHOME=C:\WC", or the same for HOMEPATH
// with a word that WCHOME was not set. Empty when neither is set.
std::string HomeNote(const Environment& env);

// The lines the outcome puts on standard error, in order, without line
// ends: "tamrix: " and each cause or signal line, then the report, then
// "tamrix: notice: " and each notice. With figures of up to five digits and
// names of up to 12 characters each fits in 80 columns (a host path in one
// may make it longer by its own length).
std::vector<std::string> StandardErrorLines(const RunOutcome& outcome);

// The steps that a renewal and a restore share. Each that ends the run puts
// why into `outcome`.

// Ends the run for a terminating signal: "stopped by <signal> <where>", and
// status 128 + the signal.
void EndBySignal(const Signals& signals, int signal, const std::string& where, RunOutcome& outcome);

// False, the run ended by the signal, when `signal` is not 0: "stopped by
// <signal> <when>; nothing was changed" (`when`: "before reading
// MAKEWILD.DAT", "while reading MAKEWILD.DAT").
bool GoesOn(const Signals& signals, int signal, std::string_view when, RunOutcome& outcome);

// Runs the whole sequence on the console. Never throws: a failure ends in
// ErrorExit, and the outcome carries its cause. `clock` tells the pass how
// old the records it read ahead are.
RunOutcome RunTamrix(const Environment& env, FileSystem& files, Console& console,
                     const Signals& signals, const Clock& clock, const RunOptions& options = {});

}  // namespace tamrix

#endif  // TAMRIX_RUN_RUN_H_
