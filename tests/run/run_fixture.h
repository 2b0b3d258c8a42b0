// The fixture of the whole runs: a BBS of the default files without
// ALLFILES.DAT, on in-memory files and an in-memory terminal, and records
// whose keys a run renews.

#ifndef TAMRIX_TESTS_RUN_RUN_FIXTURE_H_
#define TAMRIX_TESTS_RUN_RUN_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bbs_fixture.h"
#include "support/memory_bbs.h"

namespace tamrix {

// A BBS of the default files without ALLFILES.DAT; tests that need a second
// BBS beside it make a MemoryBbs of their own.
class RunTest : public ::testing::Test, protected MemoryBbs {
 protected:
  using MemoryBbs::Run;

  // Records a percentage of row 4 each time the keyboard is polled.
  void WatchProgress() {
    terminal.on_poll = [this](int) { progress_.push_back(Text(4, 69, 3)); };
  }

  std::vector<std::string> progress_;
};

// FILE1.ZIP to FILEn.ZIP, described "Word1 here" to "Wordn here".
inline std::vector<RecordFields> Numbered(int count) {
  std::vector<RecordFields> records;
  for (int i = 1; i <= count; ++i) {
    records.push_back({.name = "FILE" + std::to_string(i) + ".ZIP",
                       .description = "Word" + std::to_string(i) + " here"});
  }
  return records;
}

}  // namespace tamrix

#endif  // TAMRIX_TESTS_RUN_RUN_FIXTURE_H_
