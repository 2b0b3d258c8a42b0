// Tamrix: renews the search keys of a DOS BBS file database in place.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/clock.h"
#include "platform/host.h"
#include "run/change_list.h"
#include "run/restore.h"
#include "run/run.h"

namespace tamrix {
namespace {

constexpr std::string_view kUsage =
    "Usage: tamrix [--dry-run] [--keys-from-stdin] [--changes FILE]\n"
    "       tamrix [--dry-run] --restore FILE\n"
    "\n"
    "Renews the six search keys of every file record in the BBS file database\n"
    "ALLFILES.DAT, in place, from the words of each file's description, and\n"
    "shows each file as it goes. Afterwards run WCREPAIR to rebuild the indexes.\n"
    "\n"
    "Environment:\n"
    "  WCHOME, else HOMEPATH   the BBS home directory, which holds MAKEWILD.DAT\n"
    "                          and BADKEYS.LST (a DOS path such as C:\\WC\\ or a\n"
    "                          host path such as /srv/bbs/)\n"
    "  TAMRIX_DRIVE_C ...      the host directory that stands for DOS drive C:\n"
    "                          (one variable per drive letter; not needed and\n"
    "                          ignored on Windows)\n"
    "File names are matched without regard to letter case.\n"
    "\n"
    "Keys during the run:\n"
    "  P           pause after the current file; any key goes on\n"
    "  Space       stop after the current file\n"
    "\n"
    "Options:\n"
    "  --dry-run           do the whole run and show every file, but only read\n"
    "                      the file database: nothing is written, created or\n"
    "                      deleted; the summary says what would be updated\n"
    "  --keys-from-stdin   take the keys from standard input even when it is\n"
    "                      not a terminal (a file or a pipe of key presses)\n"
    "  --changes FILE      write the change list FILE (CSV): one row for each\n"
    "                      file whose keys change, before its record is written,\n"
    "                      with its old and new keys; with --dry-run the rows a\n"
    "                      run would write. FILE must not exist yet; it is\n"
    "                      removed again if the run ends before the pass\n"
    "  --restore FILE      undo a run from its change list FILE: put the old keys\n"
    "                      back into each record that still holds the new ones\n"
    "                      under the same file name; records changed since are\n"
    "                      skipped. A list with a malformed row changes nothing.\n"
    "                      No screen: one line on standard error tells the counts.\n"
    "                      With --dry-run only counts; not with --changes or\n"
    "                      --keys-from-stdin\n"
    "  --help              show this text\n"
    "  --version           show the version\n"
    "\n"
    "When standard output is not a terminal, nothing is drawn during the run\n"
    "and the final screen is written to it as 25 lines of text; so too on a\n"
    "terminal when TERM is dumb.\n"
    "At the end one line on standard error reports what the pass did, e.g.\n"
    "  tamrix: 5000 records, 4500 in use, 1210 changed, 3290 kept; ran to the end\n"
    "(records in the file, records in use, those whose keys changed, those whose\n"
    "keys were kept; or \"stopped at N\" after Space or a signal, \"failed at N\").\n"
    "A restore reports e.g.\n"
    "  tamrix: restored 1204 of 1210 records; 6 skipped, changed since\n"
    "\n"
    "To review a run, then undo it if need be:\n"
    "  tamrix --dry-run --changes plan.csv    (look at plan.csv)\n"
    "  tamrix --changes done.csv\n"
    "  tamrix --restore done.csv\n"
    "\n"
    "Exit status:\n"
    "  0    the pass ran to the end or was stopped with Space; the restore ran\n"
    "  1    the run failed (the cause is written to standard error), or the\n"
    "       final screen could not be written to standard output; the change\n"
    "       list exists already or cannot be created (nothing else is done); the\n"
    "       list to restore has a malformed row (each is named; nothing written)\n"
    "  2    the BBS version is not 3.9x; nothing was changed\n"
    "  64   unknown argument or options that do not go together; nothing was\n"
    "       touched\n"
    "  128+N  ended by signal N (e.g. 130 for Ctrl-C) between two files\n";

int UsageError(const std::string& line) {
  WriteErrorLine("tamrix: " + line);
  WriteErrorLine("Try 'tamrix --help' for more information.");
  return kExitUsage;
}

// A restore: no screen, no keys; what happened goes to standard error.
int Restore(const RestoreOptions& options) {
  HostEnvironment env;
  HostFileSystem files(env);
  HostSignals signals;
  const SteadyClock clock;
  const RunOutcome outcome = RunRestore(env, files, signals, clock, options);
  for (const std::string& line : StandardErrorLines(outcome)) WriteErrorLine(line);
  return outcome.exit_status;
}

int Main(int argc, char** argv) {
  EnsureStandardDescriptors();

  TerminalOptions options;
  RunOptions run_options;
  bool help = false;
  bool version = false;
  std::optional<std::string> changes_path;
  std::optional<std::string> restore_path;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--dry-run") {
      run_options.dry_run = true;
    } else if (arg == "--keys-from-stdin") {
      options.keys_from_stdin = true;
    } else if (arg == "--changes" || arg == "--restore") {
      std::optional<std::string>& path = arg == "--changes" ? changes_path : restore_path;
      if (path) return UsageError(std::string(arg) + " is given twice");
      if (i + 1 == argc) return UsageError(std::string(arg) + " needs a file name");
      path = argv[++i];
    } else if (arg == "--help") {
      help = true;
    } else if (arg == "--version") {
      version = true;
    } else {
      return UsageError("unknown argument '" + std::string(arg) + "'");
    }
  }
  if (restore_path && changes_path) return UsageError("--restore does not go with --changes");
  if (restore_path && options.keys_from_stdin) {
    return UsageError("--restore does not go with --keys-from-stdin");
  }
  if (help) {
    WriteOutput(kUsage);
    return kExitNormal;
  }
  if (version) {
    WriteOutput(std::string(kProgramName) + " " + kProgramVersion + "\n");
    return kExitNormal;
  }

  if (restore_path) return Restore({*restore_path, run_options.dry_run});

  HostEnvironment env;
  HostFileSystem files(env);
  // The list is made before anything else, so that a name already taken
  // (perhaps by the list that is the only way back from an earlier run)
  // stops the run before it has done anything.
  std::unique_ptr<ChangeListWriter> changes;
  if (changes_path) {
    std::string cause;
    changes = CreateChangeList(files, *changes_path, cause);
    if (!changes) {
      WriteErrorLine("tamrix: " + cause);
      return kExitError;
    }
    run_options.changes = changes.get();
  }
  HostTerminal terminal(options);
  terminal.Start();
  Console console(terminal, terminal);
  const SteadyClock clock;
  RunOutcome outcome = RunTamrix(env, files, console, terminal, clock, run_options);
  const TerminalEnd end = terminal.Finish(console.Cells());
  // A signal that ended the wait for a terminal that did not take the final
  // screen ends the run by that signal when all had gone well (the pass was
  // done); a refusal or a failure keeps its status.
  if (end.signal != 0 && outcome.signal == 0) {
    const bool passed = outcome.exit_status == kExitNormal;
    outcome.errors.push_back(
        "stopped by " + terminal.Name(end.signal) +
        (passed ? " after the pass had ended" : " while the final screen waited for the terminal"));
    if (passed) {
      outcome.signal = end.signal;
      outcome.exit_status = 128 + end.signal;
    }
  }
  // The records stand; only a status that said all went well changes.
  if (!end.output_error.empty()) {
    outcome.errors.push_back(end.output_error);
    if (outcome.exit_status == kExitNormal) outcome.exit_status = kExitError;
  }
  outcome.notices.insert(outcome.notices.end(), end.notices.begin(), end.notices.end());
  for (const std::string& line : StandardErrorLines(outcome)) WriteErrorLine(line);
  return outcome.exit_status;
}

}  // namespace
}  // namespace tamrix

int main(int argc, char** argv) { return tamrix::Main(argc, argv); }
