#include "run/run.h"

#include <memory>

#include "base/failure.h"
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

// "3000 records, 2708 in use, 2456 changed, 252 kept; ran to the end": the
// records of the file, those in use visited, those whose key slots changed
// (written) and those whose slots stayed (not written), then how the pass
// ended. With figures of up
// to five digits the line stays within 80 columns, prefix included.
std::string Report(const RunState& state, const std::string& end) {
  const std::uint64_t records = state.database.RecordCount();
  return std::to_string(records) + (records == 1 ? " record, " : " records, ") +
         std::to_string(state.processed_count) + " in use, " + std::to_string(state.changed_count) +
         " changed, " + std::to_string(state.unchanged_count) + " kept; " + end;
}

std::string AtRecord(const RunState& state) { return "at " + std::to_string(state.current_record); }

// The notices of the reject list: line ends that DOS tools do not read,
// and lines past the 500 that are used.
void AddRejectListNotices(const RejectList& list, RunOutcome& outcome) {
  if (list.lf_alone_line_ends || list.lf_cr_line_ends) {
    const char* ends = !list.lf_cr_line_ends      ? "read lines ending in LF alone; DOS tools need"
                       : !list.lf_alone_line_ends ? "read lines ending in LF CR; DOS tools need"
                                                  : "read LF alone and LF CR line ends; DOS needs";
    outcome.notices.push_back(std::string(kRejectListName) + ": " + ends + " CR LF");
    outcome.notices.push_back(std::string("convert ") + kRejectListName +
                              " with unix2dos, or save it with DOS line ends");
  }
  if (list.lines_left_unread) {
    outcome.notices.push_back(std::string(kRejectListName) + ": over " +
                              std::to_string(RejectList::kCapacity) +
                              " usable lines; the rest were not read");
  }
}

}  // namespace

std::string HomeDir(const Environment& env) {
  std::string home_dir = env.Get("WCHOME");
  if (home_dir.empty()) home_dir = env.Get("HOMEPATH");
  if (home_dir.empty()) {
    throw Failure("neither WCHOME nor HOMEPATH is set to the BBS home directory");
  }
  if (home_dir.back() != '\\') home_dir += '\\';
  return home_dir;
}

std::string HomeNote(const Environment& env) {
  if (std::string home = env.Get("WCHOME"); !home.empty()) {
    return "the home directory is WCHOME=" + home;
  }
  if (std::string home = env.Get("HOMEPATH"); !home.empty()) {
    return "the home directory is HOMEPATH=" + home + ", as WCHOME is not set";
  }
  return "";
}

std::vector<std::string> StandardErrorLines(const RunOutcome& outcome) {
  std::vector<std::string> lines;
  for (const std::string& line : outcome.errors) lines.push_back("tamrix: " + line);
  if (!outcome.report.empty()) lines.push_back("tamrix: " + outcome.report);
  for (const std::string& line : outcome.notices) lines.push_back("tamrix: notice: " + line);
  return lines;
}

void EndBySignal(const Signals& signals, int signal, const std::string& where,
                 RunOutcome& outcome) {
  outcome.signal = signal;
  outcome.exit_status = 128 + signal;
  outcome.errors.push_back("stopped by " + signals.Name(signal) + " " + where);
}

bool GoesOn(const Signals& signals, int signal, std::string_view when, RunOutcome& outcome) {
  if (signal != 0)
    EndBySignal(signals, signal, std::string(when) + "; nothing was changed", outcome);
  return signal == 0;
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
  auto ends = [&](int signal, std::string_view when) {
    if (GoesOn(signals, signal, when, outcome)) return false;
    console.SetColour(7, 0);
    return true;
  };

  try {
    state->step_message = kNoHomeMessage;  // the step that follows at once names it
    state->home_dir = HomeDir(env);

    state->step_message = "Initialising BBS Data";
    DrawStartFrame(console);
    if (ends(signals.Pending(), "before reading MAKEWILD.DAT")) return;

    state->step_message = "Reading MAKEWILD.DAT";
    if (ends(ReadBbsConfig(files, state->home_dir, state->config, signals,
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
    if (ends(signals.Pending(), "before reading BADKEYS.LST") ||
        ends(LoadRejectList(files, state->home_dir, state->reject_list, signals),
             "while reading BADKEYS.LST")) {
      return;
    }
    AddRejectListNotices(state->reject_list, outcome);

    FileDatabase& database = state->database;
    database.Open(files, state->home_dir, state->config, clock,
                  options.dry_run ? DatabaseWrites::kDryRun : DatabaseWrites::kYes,
                  IfMissing::kCreate);
    if (database.Created()) {
      outcome.notices.push_back("ALLFILES.DAT was missing; created it empty as " +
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
    if (ends(signals.Pending(), "before the first record")) return;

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
    outcome.errors.push_back(failure.what());
    ErrorExit(*state);
    outcome.exit_status = kExitError;
    if (pass_begun) outcome.report = Report(*state, "failed " + AtRecord(*state));
  }
}

}  // namespace

RunOutcome RunTamrix(const Environment& env, FileSystem& files, Console& console,
                     const Signals& signals, const Clock& clock, const RunOptions& options) {
  RunOutcome outcome;
  bool pass_begun = false;
  if (options.changes != nullptr) {
    ChangeListGuard guarded(files, *options.changes);
    RunSequence(env, guarded, console, signals, clock, options, outcome, pass_begun);
  } else {
    RunSequence(env, files, console, signals, clock, options, outcome, pass_begun);
  }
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
