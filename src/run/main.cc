// Tamrix: renews the search keys of a DOS BBS file database in place.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/clock.h"
#include "console/console.h"
#include "platform/error_line.h"
#include "platform/host.h"
#include "run/change_list.h"
#include "run/restore.h"
#include "run/run.h"
#include "run/start_screen.h"

namespace tamrix {
namespace {

// The usage text, one screen of 24 lines at most, 80 columns each: the
// options, the environment and the keys; the rest is in the documents it
// names. Windows names its folders its own way and has README.txt.
#ifdef _WIN32
constexpr std::string_view kUsageHelp = "  -h, --help, /?      show this help\n";
constexpr std::string_view kUsageEnvironment =
    "Environment:\n"
    "  WCHOME              the BBS home folder, holding MAKEWILD.DAT and\n"
    "                      BADKEYS.LST (set WCHOME=C:\\WC)\n"
    "  TAMRIX_DRIVE_C ...  the folder that stands for drive C: ... when the BBS\n"
    "                      runs under DOSBox (set TAMRIX_DRIVE_C=C:\\DOSBOX)\n";
constexpr std::string_view kUsageMore =
    "Exit statuses, a nightly task, DOSBox and undoing a run: see README.txt.\n";
#else
constexpr std::string_view kUsageHelp = "  -h, --help          show this help\n";
constexpr std::string_view kUsageEnvironment =
    "Environment:\n"
    "  WCHOME, else HOMEPATH  the BBS home directory, holding MAKEWILD.DAT and\n"
    "                         BADKEYS.LST (C:\\WC or /srv/bbs)\n"
    "  TAMRIX_DRIVE_C ...     the host directory that stands for DOS drive C: ...\n";
constexpr std::string_view kUsageMore =
    "Exit statuses, the report, cron and undoing a run: see man tamrix.\n";
#endif

constexpr std::string_view kUsageHead =
    "Usage: tamrix [--dry-run] [--keys-from-stdin] [--changes FILE]\n"
    "       tamrix [--dry-run] --restore FILE\n"
    "Renews the search keys of the BBS file database ALLFILES.DAT in place.\n"
    "\n"
    "  --dry-run           the whole run, but nothing written to the BBS files\n"
    "  --keys-from-stdin   take the keys from standard input, even a file or pipe\n"
    "  --changes FILE      write the change list FILE: a CSV row per changed record\n"
    "  --restore FILE      undo a run from its change list FILE\n";

constexpr std::string_view kUsageKeys =
    "  --version           show the version\n"
    "\n"
    "Keys: P pauses after the current record (any key goes on); Space stops.\n"
    "Afterwards run WCREPAIR to rebuild the BBS's indexes.\n";

std::string UsageText() {
  std::string text;
  for (std::string_view part : {kUsageHead, kUsageHelp, kUsageKeys, std::string_view("\n"),
                                kUsageEnvironment, std::string_view("\n"), kUsageMore}) {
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

// What the command line asks for.
struct Arguments {
  TerminalOptions terminal;
  RunOptions run;
  bool help = false;
  bool version = false;
  std::optional<std::string> changes;
  std::optional<std::string> restore;
};

// Reads `args` into `out`; returns the usage error's line, or "" when the
// command line is sound. Each option at most once: a second one is a
// mistake in a script or a batch file, not a wish that needs guessing.
std::string ParseArguments(const std::vector<std::string>& args, Arguments& out) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const std::string_view name = arg.substr(0, arg.find('='));
    bool* flag = nullptr;
    if (name == "--dry-run") flag = &out.run.dry_run;
    if (name == "--keys-from-stdin") flag = &out.terminal.keys_from_stdin;
    if (name == "--version") flag = &out.version;
#ifdef _WIN32
    if (arg == "/?") flag = &out.help;
#endif
    if (name == "--help" || arg == "-h") flag = &out.help;
    if (flag != nullptr) {
      if (name != arg) return std::string(name) + " takes no value";
      if (*flag) return std::string(arg) + " is given twice";
      *flag = true;
      continue;
    }
    if (name != "--changes" && name != "--restore") {
      return "unknown argument '" + std::string(arg) + "'";
    }
    std::optional<std::string>& path = name == "--changes" ? out.changes : out.restore;
    if (path) return std::string(name) + " is given twice";
    std::string file;
    if (name != arg) {
      file = arg.substr(name.size() + 1);
    } else if (i + 1 < args.size()) {
      file = args[++i];
    }
    if (file.empty()) return std::string(name) + " needs a file name";
    // An option mistaken for the list's name would change what the run
    // does ("--changes --dry-run" a real run).
    if (file.starts_with('-')) {
      return std::string(name) + " needs a file name, not '" + file + "'; write ./" + file +
             " for such a file";
    }
    path = file;
  }
  if (out.restore && out.changes) return "--restore does not go with --changes";
  if (out.restore && out.terminal.keys_from_stdin) {
    return "--restore does not go with --keys-from-stdin";
  }
  return "";
}

// What every run takes from the host: its environment, its files and its
// clock.
struct Host {
  const std::unique_ptr<Environment> env = MakeHostEnvironment();
  const std::unique_ptr<FileSystem> files = MakeHostFileSystem(*env);
  const SteadyClock clock{};
};

// A restore: no screen, no keys; what happened goes to standard error.
int Restore(const RestoreOptions& options) {
  Host host;
  HostSignalWatch signals;
  const RunOutcome outcome = RunRestore(*host.env, *host.files, signals, host.clock, options);
  WriteLines(outcome);
  return outcome.exit_status;
}

int Main(int argc, char** argv) {
  EnsureStandardDescriptors();

  Arguments args;
  const std::string usage = ParseArguments(ProgramArguments(argc, argv), args);
  if (!usage.empty()) return UsageError(usage);
  if (args.help) {
    WriteOutput(UsageText());
    return kExitNormal;
  }
  if (args.version) {
    WriteOutput(std::string(kProgramName) + " " + kProgramVersion + "\n");
    return kExitNormal;
  }

  args.run.streams = StandardFileIdentities();
  if (args.restore) return Restore({*args.restore, args.run.dry_run, args.run.streams});

  Host host;
  // The list is made before anything else, so that a name already taken
  // (perhaps by the list that is the only way back from an earlier run)
  // stops the run before it has done anything.
  std::unique_ptr<ChangeListWriter> changes;
  if (args.changes) {
    std::string cause;
    changes = CreateChangeList(*host.files, *args.changes, cause);
    if (!changes) {
      WriteErrorLine("tamrix: " + cause);
      return kExitError;
    }
    args.run.changes = changes.get();
  }
  HostTerminal terminal(args.terminal);
  terminal.Start();
  Console console(terminal, terminal);
  RunOutcome outcome = RunTamrix(*host.env, *host.files, console, terminal, host.clock, args.run);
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
