/*
 * Sets up a BBS in memory and turns a run over it into one BbsRun. The constructors fill the
 * environment and the files, Run passes them to RunTamrix and then gathers screen, files and
 * counters, and two helpers turn cells into text.
 */
#include "support/memory_bbs.h"

#include "support/bbs_fixture.h"

namespace tamrix {

std::vector<std::string> ScreenRows(const CellGrid& cells) {
  const std::string dump = ScreenDump(cells);
  std::vector<std::string> rows;
  std::size_t start = 0;
  // A row counts only with its newline; text after the last one would be dropped.
  for (std::size_t end; (end = dump.find('\n', start)) != std::string::npos; start = end + 1) {
    rows.push_back(dump.substr(start, end - start));
  }
  return rows;
}

std::string CellCodes(const CellGrid& cells, int row, int column, int length) {
  std::string text;
  for (int i = 0; i < length; ++i) {
    text += static_cast<char>(cells[CellIndex(row, column + i)].code);
  }
  return text;
}

MemoryBbs::MemoryBbs() {
  env.values["WCHOME"] = "C:\\WC";
  files.Put(kConfigPath, ConfigBytes(ConfigFields{}));
  files.Put(kRejectsPath, kRejectBytes);
}

MemoryBbs::MemoryBbs(const std::string& config, const std::string& rejects,
                     const std::string& database) {
  env.values["WCHOME"] = "C:\\WC";
  files.Put(kConfigPath, config);
  files.Put(kRejectsPath, rejects);
  files.Put(kDatabasePath, database);
}

BbsRun MemoryBbs::Run(const RunOptions& options) { return Run(terminal, options); }

BbsRun MemoryBbs::Run(const Signals& signals, const RunOptions& options) {
  BbsRun run;
  // Fills only the RunOutcome part; the rest is read once the run is over. Log and fault count
  // belong to `files`, so a second run on the same MemoryBbs adds to them.
  static_cast<RunOutcome&>(run) = RunTamrix(env, files, console, signals, clock, options);
  run.cells = console.Cells();
  run.config = files.Get(kConfigPath);
  run.rejects = files.Get(kRejectsPath);
  run.database = files.Get(kDatabasePath);
  run.log = files.Log();
  run.faults_fired = files.FaultsFired();
  run.open_files = files.OpenFiles();
  return run;
}

}  // namespace tamrix
