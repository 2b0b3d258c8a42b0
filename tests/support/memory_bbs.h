// One BBS in memory for whole runs: WCHOME=C:\WC, its MakeWild.dat and
// BADKEYS.LST in the home directory and FILES\ALLFILES.DAT below it, on a
// MemoryFileSystem, and the console on a MemoryTerminal, which also stands
// for the requests to end the run, and a TestClock that stands still unless
// a test moves it. Run() runs the program over them and
// returns its outcome with the final screen and the files as they are left.

#ifndef TAMRIX_TESTS_SUPPORT_MEMORY_BBS_H_
#define TAMRIX_TESTS_SUPPORT_MEMORY_BBS_H_

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "run/run.h"
#include "support/memory_file_system.h"
#include "support/memory_terminal.h"
#include "support/test_clock.h"
#include "terminal/cp437.h"

namespace tamrix {

// Where the BBS keeps its files, as the program spells the paths.
inline const std::string kBbsHome = "C:\\WC\\";
inline const std::string kConfigPath = kBbsHome + "MakeWild.dat";
inline const std::string kRejectsPath = kBbsHome + "BADKEYS.LST";
inline const std::string kDatabasePath = kBbsHome + "FILES\\ALLFILES.DAT";
// The reject list of a BBS set up without one given: THE and FOR.
inline const std::string kRejectBytes = "THE\r\nFOR\r\n";

// The rows of a screen as the headless dump shows them (UTF-8, trailing
// blanks removed), from row 1.
std::vector<std::string> ScreenRows(const CellGrid& cells);
// The codes of `length` cells from (row, column), as text.
std::string CellCodes(const CellGrid& cells, int row, int column, int length);

// What a run returned, and what it left.
struct BbsRun : RunOutcome {
  CellGrid cells{};  // the console's cells at the end
  // The three files afterwards; none when the file is not there.
  std::optional<std::string> config;
  std::optional<std::string> rejects;
  std::optional<std::string> database;
  std::vector<MemoryFileSystem::Entry> log;  // every file operation, in order
  int faults_fired = 0;
  int open_files = 0;

  std::string Dump() const { return ScreenDump(cells); }
  std::vector<std::string> Rows() const { return ScreenRows(cells); }
  // Row `row` (from 1) of the dump.
  std::string Row(int row) const { return Rows()[row - 1]; }
  std::string Text(int row, int column, int length) const {
    return CellCodes(cells, row, column, length);
  }
};

class MemoryBbs {
 public:
  // The configuration of ConfigFields{}, the reject list kRejectBytes and no
  // ALLFILES.DAT.
  MemoryBbs();
  // These bytes as the configuration, the reject list and ALLFILES.DAT.
  MemoryBbs(const std::string& config, const std::string& rejects, const std::string& database);

  MemoryBbs(const MemoryBbs&) = delete;
  MemoryBbs& operator=(const MemoryBbs&) = delete;

  // A whole run, the terminal standing for the signals.
  BbsRun Run(const RunOptions& options = {});
  // A whole run that takes its requests to end from `signals`.
  BbsRun Run(const Signals& signals, const RunOptions& options = {});

  // The console's screen as it is now (during a run too).
  std::string Dump() const { return ScreenDump(console.Cells()); }
  std::vector<std::string> Rows() const { return ScreenRows(console.Cells()); }
  std::string Row(int row) const { return Rows()[row - 1]; }
  std::string Text(int row, int column, int length) const {
    return CellCodes(console.Cells(), row, column, length);
  }

  MapEnvironment env;
  MemoryFileSystem files;
  MemoryTerminal terminal;
  TestClock clock;
  Console console{terminal, terminal};
};

}  // namespace tamrix

#endif  // TAMRIX_TESTS_SUPPORT_MEMORY_BBS_H_
