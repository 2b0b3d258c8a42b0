#include "run/run.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "bbs/record.h"
#include "run/change_list.h"
#include "run/file_pass.h"
#include "run/run_state.h"
#include "run/start_screen.h"

namespace tamrix {
namespace {

constexpr const char* kNoHomeMessage = "Environment 'WCHOME' and/or 'HOMEPATH' not Set";

// The error exit, the one way a failed run ends: after a bell, the bar
// " ERROR: <step> " in blinking yellow on red, centred about column 36 of
// row 5, then colour 7 on 0. Every file is closed by the stage that opened
// it as the failure unwinds, the database with the run state.
void ErrorExit(RunState& state) {
  Console& console = state.console;
  const std::string& step = state.step_message;
  console.MoveCursor(5, RoundHalfEven(36.0 - static_cast<double>(step.size()) / 2.0));
  console.SetColour(30, 4);
  console.PrintText("\a ERROR: " + step + " \n");
  console.EndLine();
  console.SetColour(7, 0);
}

std::string Report(const RunState& state, const std::string& end) {
  return PassReport(state.database.RecordCount(), state.processed_count, state.changed_count,
                    state.unchanged_count, end);
}

std::string AtRecord(const RunState& state) { return "at " + std::to_string(state.current_record); }

// The list's line ends are not the CR LF that DOS tools need, and how to
// convert them on this host.
#ifdef _WIN32
constexpr const char* kLineEndsNotice = "LF line ends; copy it into a new Notepad file, save";
#else
constexpr const char* kLineEndsNotice = "LF line ends; DOS tools need CR LF (unix2dos)";
#endif

// The notices of the reject list: line ends that DOS tools do not read,
// lines that cannot match the word meant, and lines past the 500 that are
// used.
void AddRejectListNotices(const RejectList& list, RunOutcome& outcome) {
  const std::string name = std::string(kRejectListName) + ": ";
  if (list.lf_line_ends) outcome.notices.push_back(name + kLineEndsNotice);
  if (const std::size_t n = list.flawed_lines; n > 0) {
    outcome.notices.push_back(name + std::to_string(n) + (n == 1 ? " line holds" : " lines hold") +
                              " a BOM or trailing blank/tab");
    outcome.notices.push_back(
        name + (n == 1 ? "it rejects no word (line " : "they reject no word (first: line ") +
        std::to_string(list.first_flawed_line) + ")");
  }
  if (list.lines_left_unread) {
    outcome.notices.push_back(name + "over " + std::to_string(RejectList::kCapacity) +
                              " usable lines; the rest were not read");
  }
}

// The variable that names the home directory, WCHOME else HOMEPATH, and
// its value: empty when neither is set.
std::pair<std::string, std::string> HomeVariable(const Environment& env) {
  if (std::string home = env.Get("WCHOME"); !home.empty()) return {"WCHOME", home};
  return {"HOMEPATH", env.Get("HOMEPATH")};
}

}  // namespace

std::string HomeDir(const Environment& env) {
  std::string home_dir = HomeVariable(env).second;
  if (home_dir.empty()) {
    throw Failure("neither WCHOME nor HOMEPATH is set to the BBS home directory");
  }
  if (home_dir.back() != '\\') home_dir += '\\';
  return home_dir;
}

std::string HomeNote(const Environment& env) {
  const auto [variable, home] = HomeVariable(env);
  if (home.empty()) return "";
  const std::string note = "the home directory is " + variable + "=" + ShownPath(home);
  return variable == "WCHOME" ? note : note + ", as WCHOME is not set";
}

void AddFailure(const std::exception& failure, const Environment& env, RunOutcome& outcome) {
  outcome.errors.push_back(failure.what());
  outcome.exit_status = kExitError;
  if (const auto [variable, home] = HomeVariable(env); home.find('"') != std::string::npos) {
    outcome.errors.push_back(variable +
                             " holds quotes, taken as part of the path; set it without them");
  }
}

std::string PassReport(std::uint64_t records, std::uint64_t in_use, std::uint64_t changed,
                       std::uint64_t kept, std::string_view end) {
  return std::to_string(records) + (records == 1 ? " record, " : " records, ") +
         std::to_string(in_use) + " in use, " + std::to_string(changed) + " changed, " +
         std::to_string(kept) + " kept; " + std::string(end);
}

std::vector<std::string> FittedLines(std::string_view line) {
  constexpr std::size_t kRoom = 80 - std::string_view("tamrix: ").size();
  const std::size_t cut = line.size() > kRoom ? line.rfind("; ", kRoom - 1) : std::string::npos;
  if (cut == std::string::npos) return {std::string(line)};
  return {std::string(line.substr(0, cut + 1)), std::string(line.substr(cut + 2))};
}

std::vector<std::string> StandardErrorLines(const RunOutcome& outcome) {
  std::vector<std::string> lines;
  for (const std::string& line : outcome.errors) lines.push_back("tamrix: " + line);
  if (!outcome.report.empty()) {
    for (const std::string& line : FittedLines(outcome.report)) lines.push_back("tamrix: " + line);
  }
  for (const std::string& line : outcome.notices) lines.push_back("tamrix: notice: " + line);
  return lines;
}

std::unique_ptr<File> RunFilesGuard::Open(std::string_view dos_path, OpenMode mode,
                                          std::string_view subject, bool* created) {
  std::unique_ptr<File> file;
  try {
    file = files_.Open(dos_path, mode, subject, created);
  } catch (const NameTwinsFailure& failure) {
    // The list may be the second name: the list's own name, in another case.
    const std::vector<FileIdentity>& twins = failure.Twins();
    if (list_ == nullptr || std::find(twins.begin(), twins.end(), list_->Identity()) == twins.end())
      throw;
    throw Failure(std::string(subject) + ": the change list " + list_->HostPath() +
                  " has its name; nothing was changed");
  }
  if (!file) return file;
  const bool output = streams_.output == file->Identity();
  const bool error = streams_.error == file->Identity();
  if (output || error) {
    // ALLFILES.DAT is opened last: before it, the other stream, where it is
    // a file, may be a BBS file not yet opened.
    const bool last = subject == kFileDatabaseName;
    outcome_.output_is_bbs_file = output || (!last && streams_.output.has_value());
    outcome_.error_is_bbs_file = error || (!last && streams_.error.has_value());
    throw Failure(std::string(output ? "standard output" : "standard error") + " goes into " +
                  std::string(subject) + ", a BBS file; nothing was changed");
  }
  return NotTheList(std::move(file), subject);
}

std::unique_ptr<File> RunFilesGuard::NotTheList(std::unique_ptr<File> file,
                                                std::string_view subject) const {
  if (file && list_ != nullptr && file->Identity() == list_->Identity()) {
    throw Failure(std::string(subject) + ": " + file->HostPath() + " is the change list " +
                  list_->HostPath() + " of this run, not the BBS's file; nothing was changed");
  }
  return file;
}

void EndBySignal(const Signals& signals, int signal, const std::string& where,
                 RunOutcome& outcome) {
  outcome.signal = signal;
  outcome.exit_status = 128 + signal;
  for (std::string& line : FittedLines("stopped by " + signals.Name(signal) + " " + where)) {
    outcome.errors.push_back(std::move(line));
  }
}

bool StoppedBeforeAnyChange(const Signals& signals, int signal, std::string_view when,
                            RunOutcome& outcome) {
  if (signal != 0)
    EndBySignal(signals, signal, std::string(when) + "; nothing was changed", outcome);
  return signal != 0;
}

namespace {

// The run from the environment to the end; `pass_begun` tells at the end
// whether the pass began.
void RunSequence(const Environment& env, FileSystem& files, Console& console,
                 const Signals& signals, const Clock& clock, const RunOptions& options,
                 RunOutcome& outcome, bool& pass_begun) {
  auto state = std::make_unique<RunState>(console);
  state->changes = options.changes;
  // Before the pass nothing has been written, so a signal ends the run at
  // once, in colour 7 on 0.
  auto stopped = [&](int signal, std::string_view when) {
    if (!StoppedBeforeAnyChange(signals, signal, when, outcome)) return false;
    console.SetColour(7, 0);
    return true;
  };

  try {
    state->step_message = kNoHomeMessage;  // the step that follows at once names it
    state->home_dir = HomeDir(env);

    state->step_message = "Initialising BBS Data";
    DrawStartFrame(console);
    if (stopped(signals.Pending(), "before reading MAKEWILD.DAT")) return;

    state->step_message = "Reading MAKEWILD.DAT";
    if (stopped(ReadBbsConfig(files, state->home_dir, state->config, signals,
                              options.dry_run ? "the dry run" : "", HomeNote(env)),
                "while reading MAKEWILD.DAT")) {
      return;
    }
    ShowHeader(console, state->config);
    if (!ApplyVersionGate(console, state->config)) {
      console.SetColour(7, 0);
      outcome.exit_status = kExitRefused;
      outcome.errors.push_back(VersionRefusal(state->config));
      return;
    }
    if (stopped(signals.Pending(), "before reading BADKEYS.LST") ||
        stopped(LoadRejectList(files, state->home_dir, state->reject_list, signals),
                "while reading BADKEYS.LST")) {
      return;
    }
    AddRejectListNotices(state->reject_list, outcome);

    FileDatabase& database = state->database;
    database.Open(files, state->home_dir, state->config, clock,
                  options.dry_run ? DatabaseWrites::kDryRun : DatabaseWrites::kYes,
                  IfMissing::kCreate);
    // A warning, not a notice: a wrong mount or folder must not pass for a
    // night like any other.
    if (database.Created()) {
      outcome.errors.push_back("warning: ALLFILES.DAT was missing; created it empty as " +
                               database.HostPath());
    }
    if (database.Missing()) {
      outcome.notices.push_back("ALLFILES.DAT is missing; a real run would create it empty as " +
                                database.HostPath());
    }
    if (const std::uint64_t part = database.Length() % kRecordSize; part != 0) {
      outcome.notices.push_back("ALLFILES.DAT: its last " + std::to_string(part) +
                                " bytes, a part-record, left alone");
    }
    if (stopped(signals.Pending(), "before the first record")) return;

    // The list, made for its owner alone before the database was found, is
    // open to whom the database is.
    if (state->changes != nullptr && !database.Missing()) {
      state->changes->SharePermissions(database.Permissions());
    }
    if (state->changes != nullptr) state->changes->WriteHeader();
    pass_begun = true;
    // The report of a dry run reads as a real run's would, so a notice says
    // that its counts are what a run would do.
    if (database.DryRun()) {
      outcome.notices.insert(outcome.notices.begin(),
                             "dry run: nothing was written; the counts are what a run would do");
    }
    PassResult pass = RunFilePass(*state, signals);
    // The list is flushed to the disk before the database, each at its
    // close, and both before the report: a row never stays behind its
    // record.
    if (state->changes != nullptr) state->changes->Close();
    database.Close();
    if (pass.end == PassResult::End::kSignal) {
      console.SetColour(7, 0);
      const std::string after = "after record " + std::to_string(pass.last_record);
      if (database.DryRun()) {
        EndBySignal(signals, pass.signal, after + "; nothing was written", outcome);
      } else {
        EndBySignal(signals, pass.signal, after + "; later records keep their keys", outcome);
        if (state->changed_count > 0) {
          outcome.notices.push_back("renewed records need WCREPAIR; a second run renews the rest");
        }
      }
      outcome.report = Report(*state, "stopped " + AtRecord(*state));
      return;
    }
    outcome.report =
        Report(*state, pass.end == PassResult::End::kStopKey ? "stopped " + AtRecord(*state)
                                                             : std::string("ran to the end"));
    ShowClosingSummary(*state);
    console.SetColour(7, 0);
    if (int signal = signals.Pending())
      EndBySignal(signals, signal, "after the pass had ended", outcome);
  } catch (const std::exception& failure) {
    // A Failure carries its cause; anything else (exhausted memory) is a
    // failure of the run all the same.
    AddFailure(failure, env, outcome);
    ErrorExit(*state);
    if (pass_begun) outcome.report = Report(*state, "failed " + AtRecord(*state));
  }
}

}  // namespace

RunOutcome RunTamrix(const Environment& env, FileSystem& files, Console& console,
                     const Signals& signals, const Clock& clock, const RunOptions& options) {
  RunOutcome outcome;
  bool pass_begun = false;
  RunFilesGuard guarded(files, options.streams, options.changes, outcome);
  RunSequence(env, guarded, console, signals, clock, options, outcome, pass_begun);
  // A list that a run ending before its pass leaves holds nothing: it would
  // only stand in the way of the next run's. It goes once the screen is
  // done; should that fail, the line says so, and a status that said all
  // went well changes.
  if (options.changes != nullptr && !pass_begun) {
    try {
      options.changes->Remove(files);
    } catch (const Failure& failure) {
      outcome.errors.push_back(failure.what());
      if (outcome.exit_status == kExitNormal) outcome.exit_status = kExitError;
    }
  }
  return outcome;
}

}  // namespace tamrix
