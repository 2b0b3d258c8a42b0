#include "run/run.h"

#include <memory>
#include <new>

#include "base/failure.h"
#include "run/error_exit.h"
#include "run/file_pass.h"
#include "run/run_state.h"
#include "run/start_screen.h"

namespace tamrix {
namespace {

constexpr const char* kNoHomeMessage = "Environment 'WCHOME' and/or 'HOMEPATH' not Set";

void FindHomeDir(RunState& state, const Environment& env) {
  state.HomeDir = env.Get("WCHOME");
  if (state.HomeDir.empty()) state.HomeDir = env.Get("HOMEPATH");
  if (state.HomeDir.empty()) {
    state.StepMessage = kNoHomeMessage;
    throw Failure("neither WCHOME nor HOMEPATH is set to the BBS home directory");
  }
  if (state.HomeDir.back() != '\\') state.HomeDir += '\\';
}

// Ends the run for a terminating signal: no summary, colour 7 on 0.
void EndBySignal(RunState& state, const Signals& signals, int signal, const std::string& where,
                 RunOutcome& outcome) {
  state.database.file.reset();
  state.console.SetColour(7, 0);
  outcome.signal = signal;
  outcome.exit_status = 128 + signal;
  outcome.errors.push_back("stopped by " + signals.Name(signal) + " " + where);
}

// "3 records, 2 in use, 1 with new keys, 1 unchanged; ran to the end"
std::string Report(const RunState& state, const std::string& end) {
  std::string report = state.dry_run ? "dry run, nothing written: " : "";
  report += std::to_string(state.database.RecordCount) + " records, " +
            std::to_string(state.ProcessedCount) + " in use, " +
            std::to_string(state.changed_count) + " with new keys, " +
            std::to_string(state.unchanged_count) + " unchanged; " + end;
  return report;
}

std::string AtRecord(const RunState& state) {
  return "at record " + std::to_string(state.current_record) + " of " +
         std::to_string(state.database.RecordCount);
}

}  // namespace

RunOutcome RunTamrix(const Environment& env, FileSystem& files, Console& console,
                     const Signals& signals, const RunOptions& options) {
  RunOutcome outcome;
  auto state = std::make_unique<RunState>(console);
  state->dry_run = options.dry_run;
  bool pass_begun = false;
  // Before the pass nothing has been written, so a signal ends the run at once.
  auto signalled = [&](const char* where) {
    if (int signal = signals.Pending()) {
      EndBySignal(*state, signals, signal, where, outcome);
      return true;
    }
    return false;
  };

  try {
    FindHomeDir(*state, env);

    state->StepMessage = "Initialising BBS Data";
    DrawStartFrame(console);
    if (signalled("before the configuration was read; nothing was changed")) return outcome;

    state->StepMessage = "Reading MAKEWILD.DAT";
    ReadBbsConfig(files, state->HomeDir, state->config, options.dry_run);
    ShowHeader(console, state->config);
    if (!ApplyVersionGate(console, state->config)) {
      console.SetColour(7, 0);
      outcome.exit_status = kExitRefused;
      return outcome;
    }
    if (signalled("before the reject list was read; nothing was changed")) return outcome;

    LoadRejectList(files, state->HomeDir, state->reject_list);
    if (state->reject_list.lone_line_feed) {
      outcome.notices.push_back(
          "BADKEYS.LST was read as one line because its lines do not end in CR LF");
    }

    OpenFileDatabase(files, state->config, state->database, options.dry_run);
    if (state->database.created) {
      outcome.notices.push_back("ALLFILES.DAT was missing; created it empty as " +
                                state->database.host_path);
    }
    if (state->database.missing) {
      outcome.notices.push_back("ALLFILES.DAT does not exist as " + state->database.host_path +
                                "; a real run would create it empty");
    }
    if (signalled("before the first record; nothing was changed")) return outcome;

    pass_begun = true;
    PassResult pass = RunFilePass(*state, signals);
    if (pass.end == PassResult::End::kSignal) {
      CloseFileDatabase(state->database);
      EndBySignal(*state, signals, pass.signal,
                  "after record " + std::to_string(pass.last_record) + " of " +
                      std::to_string(state->database.RecordCount) +
                      "; records after it keep their old keys",
                  outcome);
      outcome.report = Report(*state, "stopped by " + signals.Name(pass.signal) + " " +
                                          AtRecord(*state));
      return outcome;
    }
    CloseFileDatabase(state->database);
    outcome.report = Report(*state, pass.end == PassResult::End::kStopKey
                                        ? "stopped by Space " + AtRecord(*state)
                                        : std::string("ran to the end"));
    ShowClosingSummary(*state);
    console.SetColour(7, 0);
    if (signalled("after the pass had ended")) return outcome;
  } catch (const std::exception& failure) {
    // A Failure carries its cause; anything else (exhausted memory) is a
    // failure of the run all the same.
    outcome.errors.push_back(failure.what());
    ErrorExit(*state);
    outcome.exit_status = kExitError;
    if (pass_begun) outcome.report = Report(*state, "failed " + AtRecord(*state));
  }
  return outcome;
}

}  // namespace tamrix
