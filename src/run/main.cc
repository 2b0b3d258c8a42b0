// Tamrix: renews the search keys of a DOS BBS file database in place.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "platform/clock.h"
#include "platform/error_line.h"
#include "platform/host.h"
#include "run/change_list.h"
#include "run/restore.h"
#include "run/run.h"
#include "run/start_screen.h"

namespace tamrix {
namespace {

// The usage text. Its environment and example lines are those of the host
// built for: Windows names the BBS directory by its own paths and has no
// drive variables.
#ifdef _WIN32
constexpr std::string_view kUsageEnvironment =
    "Environment:\n"
    "  WCHOME, else HOMEPATH   the BBS home directory, which holds MAKEWILD.DAT\n"
    "                          and BADKEYS.LST, as Windows names it (C:\\WC, or\n"
    "                          a share such as \\\\server\\bbs\\WC); set WCHOME, since\n"
    "                          Windows sets HOMEPATH to your profile folder\n"
    "                          Command Prompt:  set WCHOME=C:\\WC\n"
    "                          PowerShell:      $env:WCHOME = \"C:\\WC\"\n"
    "File names are matched without regard to letter case.\n";
constexpr std::string_view kUsageSchedule =
    "For a nightly run, README.txt shows a batch file and a Task Scheduler entry\n"
    "that keep a log and a change list of each night.\n";
#else
constexpr std::string_view kUsageEnvironment =
    "Environment:\n"
    "  WCHOME, else HOMEPATH   the BBS home directory, which holds MAKEWILD.DAT\n"
    "                          and BADKEYS.LST (a DOS path such as C:\\WC\\ or a\n"
    "                          host path such as /srv/bbs/)\n"
    "  TAMRIX_DRIVE_C ...      the host directory that stands for DOS drive C:\n"
    "                          (one variable per drive letter)\n"
    "File names are matched without regard to letter case.\n";
constexpr std::string_view kUsageSchedule =
    "From cron, see the README or tamrix(1): the report goes to a log, and cron\n"
    "mails only a night that ended with a status other than 0.\n";
#endif

constexpr std::string_view kUsageHead =
    "Usage: tamrix [--dry-run] [--keys-from-stdin] [--changes FILE]\n"
    "       tamrix [--dry-run] --restore FILE\n"
    "\n"
    "Renews the six search keys of every file record in the BBS file database\n"
    "ALLFILES.DAT, in place, from the words of each file's description, and\n"
    "shows each file as it goes. Only BBS versions beginning 3.9 are accepted.\n"
    "Afterwards run WCREPAIR to rebuild the indexes.\n"
    "\n";

constexpr std::string_view kUsageBody =
    "\n"
    "Keys during the run:\n"
    "  P           pause after the current record; any key goes on\n"
    "  Space       stop after the current record\n"
    "\n"
    "Options (each at most once):\n"
    "  --dry-run           do the whole run and show every file, but only read\n"
    "                      the file database: nothing is written, created or\n"
    "                      deleted; the summary says what would be updated\n"
    "  --keys-from-stdin   take the keys from standard input even when it is\n"
    "                      not a terminal (a file or a pipe of key presses)\n"
    "  --changes FILE      write the change list FILE (CSV): one row for each\n"
    "                      record whose keys change, before the record is\n"
    "                      written, with its old and new keys; with --dry-run\n"
    "                      the rows a run would write. FILE must not exist yet;\n"
    "                      it is removed again if the run ends before the pass\n"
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
    "  tamrix: 3000 records, 2708 in use, 2456 changed, 252 kept; ran to the end\n"
    "(records in the file, records in use, those whose keys changed, those whose\n"
    "keys were kept; or \"stopped at N\" after Space or a signal, \"failed at N\").\n"
    "A restore reports e.g.\n"
    "  tamrix: restored 2450 of 2456 records; 6 skipped, changed since\n"
    "\n"
    "To review a run, then undo it if need be:\n"
    "  tamrix --dry-run --changes plan.csv    (look at plan.csv)\n"
    "  tamrix --changes done.csv\n"
    "  tamrix --restore done.csv\n";

constexpr std::string_view kUsageTail =
    "\n"
    "Exit status:\n"
    "  0    the pass ran to the end or was stopped with Space; the restore went\n"
    "       through its list\n"
    "  1    the run failed (the cause is written to standard error), or the\n"
    "       final screen could not be written to standard output; the change\n"
    "       list exists already or cannot be created (nothing else is done); the\n"
    "       list to restore has a malformed row (the first 20 are named; nothing\n"
    "       written)\n"
    "  2    the BBS version does not begin with 3.9; nothing was changed\n"
    "  64   an unknown argument, an option given twice, or options that do not\n"
    "       go together; nothing was touched\n"
    "  128+N  ended by signal N between two records (130 for Ctrl-C)\n";

std::string UsageText() {
  std::string text;
  for (std::string_view part : {kUsageHead, kUsageEnvironment, kUsageBody, std::string_view("\n"),
                                kUsageSchedule, kUsageTail}) {
    text += part;
  }
  return text;
}

int UsageError(const std::string& line) {
  WriteErrorLine("tamrix: " + line);
  WriteErrorLine("Try 'tamrix --help' for more information.");
  return kExitUsage;
}

// The outcome's lines: on standard error, or on standard output where
// standard error is a BBS file, and on neither where both are.
void WriteLines(const RunOutcome& outcome) {
  for (const std::string& line : StandardErrorLines(outcome)) {
    if (!outcome.error_is_bbs_file) {
      WriteErrorLine(line);
    } else if (!outcome.output_is_bbs_file) {
      WriteOutput(ErrorLineText(line) + "\n");
    }
  }
}

// What every run takes from the host: its environment, its files and its
// clock.
struct HostParts {
  const std::unique_ptr<Environment> env = MakeHostEnvironment();
  const std::unique_ptr<FileSystem> files = MakeHostFileSystem(*env);
  const SteadyClock clock{};
};

// A restore: no screen, no keys; what happened goes to standard error.
int Restore(const RestoreOptions& options) {
  HostParts host;
  HostSignalWatch signals;
  const RunOutcome outcome = RunRestore(*host.env, *host.files, signals, host.clock, options);
  WriteLines(outcome);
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
  // Each option at most once: a second one is a mistake in a script or a
  // batch file, not a wish that needs guessing.
  auto once = [](bool& given) {
    const bool twice = given;
    given = true;
    return !twice;
  };
  const std::vector<std::string> args = ProgramArguments(argc, argv);
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    const std::string twice = std::string(arg) + " is given twice";
    if (arg == "--dry-run") {
      if (!once(run_options.dry_run)) return UsageError(twice);
    } else if (arg == "--keys-from-stdin") {
      if (!once(options.keys_from_stdin)) return UsageError(twice);
    } else if (arg == "--changes" || arg == "--restore") {
      std::optional<std::string>& path = arg == "--changes" ? changes_path : restore_path;
      if (path) return UsageError(twice);
      if (i + 1 == args.size()) return UsageError(std::string(arg) + " needs a file name");
      const std::string name = args[++i];
      // An option mistaken for the list's name would change what the run
      // does ("--changes --dry-run" a real run).
      if (name.starts_with('-')) {
        return UsageError(std::string(arg) + " needs a file name, not '" + name + "'; write ./" +
                          name + " for such a file");
      }
      path = name;
    } else if (arg == "--help") {
      if (!once(help)) return UsageError(twice);
    } else if (arg == "--version") {
      if (!once(version)) return UsageError(twice);
    } else {
      return UsageError("unknown argument '" + std::string(arg) + "'");
    }
  }
  if (restore_path && changes_path) return UsageError("--restore does not go with --changes");
  if (restore_path && options.keys_from_stdin) {
    return UsageError("--restore does not go with --keys-from-stdin");
  }
  if (help) {
    WriteOutput(UsageText());
    return kExitNormal;
  }
  if (version) {
    WriteOutput(std::string(kProgramName) + " " + kProgramVersion + "\n");
    return kExitNormal;
  }

  run_options.streams = StandardFileIdentities();
  if (restore_path) return Restore({*restore_path, run_options.dry_run, run_options.streams});

  HostParts host;
  // The list is made before anything else, so that a name already taken
  // (perhaps by the list that is the only way back from an earlier run)
  // stops the run before it has done anything.
  std::unique_ptr<ChangeListWriter> changes;
  if (changes_path) {
    std::string cause;
    changes = CreateChangeList(*host.files, *changes_path, cause);
    if (!changes) {
      WriteErrorLine("tamrix: " + cause);
      return kExitError;
    }
    run_options.changes = changes.get();
  }
  HostTerminal terminal(options);
  terminal.Start();
  Console console(terminal, terminal);
  RunOutcome outcome =
      RunTamrix(*host.env, *host.files, console, terminal, host.clock, run_options);
  // A BBS file as standard output gets no final screen.
  if (outcome.output_is_bbs_file) terminal.Abandon();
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
  WriteLines(outcome);
  return outcome.exit_status;
}

}  // namespace
}  // namespace tamrix

int main(int argc, char** argv) { return tamrix::Main(argc, argv); }
