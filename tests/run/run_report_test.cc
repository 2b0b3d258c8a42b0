// What a run reports of its pass, and the dry run, which shows and reports
// the same and writes, creates and deletes nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/run.h"
#include "run/run_fixture.h"
#include "support/bbs_fixture.h"
#include "support/memory_bbs.h"
#include "support/memory_file_system.h"

namespace tamrix {
namespace {

// Records whose outcome is known: new keys, not in use, all words rejected,
// and new keys equal to the old ones.
std::vector<RecordFields> KnownChanges() {
  // A pass over these counts 4 records, 3 in use, 1 changed and 2 kept. SAME.ZIP keeps its key OLD
  // because no word of its description is left to replace it.
  return {{.name = "NEW.ZIP", .description = "Fresh words"},
          {.status = 7, .name = "SKIP.ZIP", .description = "Skipped"},
          {.name = "SAME.ZIP", .description = "The 486 for", .old_keys = {"OLD"}},
          {.name = "EQUAL.ZIP", .description = "Game fun", .old_keys = {"GAME", "FUN"}}};
}

TEST_F(RunTest, DryRunShowsTheSamePanelsAndWritesNothing) {
  const std::string before = DatabaseBytes(KnownChanges());
  files.Put(kDatabasePath, before);
  RunOutcome real = Run();
  const std::vector<std::string> real_rows = Rows();

  // The dry run gets a BBS of its own with the same starting database, because the real run has
  // already renewed the one in the fixture.
  MemoryBbs other(ConfigBytes(ConfigFields{}), "THE\r\nFOR\r\n", before);
  RunOutcome dry = other.Run({.dry_run = true});
  const std::vector<std::string> dry_rows = other.Rows();
  const MemoryFileSystem& dry_files = other.files;

  EXPECT_EQ(dry.exit_status, 0);
  EXPECT_EQ(dry_files.Get(kDatabasePath), before);
  EXPECT_EQ(dry_files.Count(MemoryFileSystem::Op::kWrite, kDatabasePath), 0);
  for (int row = 1; row <= 25; ++row) {
    // Rows 18 and 20 are meant to differ between the two runs; row 18 and the empty row 20 are
    // checked by themselves below, at indexes 17 and 19.
    if (row == 18 || row == 20) continue;
    EXPECT_EQ(dry_rows[row - 1], real_rows[row - 1]) << "row " << row;
  }
  // The panel counts the files in use, 3, and not the 1 whose keys change.
  EXPECT_EQ(dry_rows[17], "             Would update the Search Keys of 3 files");
  EXPECT_EQ(dry_rows[19], "");
  EXPECT_EQ(real.report, "4 records, 3 in use, 1 changed, 2 kept; ran to the end");
  EXPECT_EQ(dry.report, real.report);
  EXPECT_TRUE(real.notices.empty());
  EXPECT_EQ(dry.notices, std::vector<std::string>{
                             "dry run: nothing was written; the counts are what a run would do"});
}

// A run over a database the run before has renewed has nothing left to
// change: it writes no record, writable or not, and ends normally.
TEST_F(RunTest, ARunThatChangesNothingWritesNothing) {
  for (const bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "read-only" : "writable");
    MemoryBbs bbs(ConfigBytes(ConfigFields{}), kRejectBytes, DatabaseBytes(KnownChanges()));
    ASSERT_EQ(bbs.Run().report, "4 records, 3 in use, 1 changed, 2 kept; ran to the end");
    const std::string renewed = *bbs.files.Get(kDatabasePath);
    // Set only after the first run, which has to write its one changed record.
    if (read_only) bbs.files.RefuseWriting(kDatabasePath);
    // The first run's write is in the same log, so the second run is checked by the count not
    // growing.
    const int writes = bbs.files.Count(MemoryFileSystem::Op::kWrite, kDatabasePath);
    const BbsRun again = bbs.Run();
    EXPECT_EQ(again.exit_status, 0);
    EXPECT_TRUE(again.errors.empty());
    // NEW.ZIP now has the keys its description gives, so it moves from changed to kept.
    EXPECT_EQ(again.report, "4 records, 3 in use, 0 changed, 3 kept; ran to the end");
    EXPECT_EQ(bbs.files.Count(MemoryFileSystem::Op::kWrite, kDatabasePath), writes);
    EXPECT_EQ(again.database, renewed);
    EXPECT_EQ(again.Row(18), "             Updated the Search Keys of 3 files");
  }
}

// Where no key can come and no terminal is tended, the pass neither polls
// nor offers a frame, looks for a signal after every record all the same,
// and ends with the same screen and database.
TEST_F(RunTest, NoPollWhereNoKeyCanCome) {
  const std::string before = DatabaseBytes(KnownChanges());
  MemoryBbs polled(ConfigBytes(ConfigFields{}), kRejectBytes, before);
  const BbsRun expected = polled.Run();
  ASSERT_GT(polled.terminal.polls, 0);
  for (const bool signal : {false, true}) {
    SCOPED_TRACE(signal ? "signal" : "to the end");
    MemoryBbs bbs(ConfigBytes(ConfigFields{}), kRejectBytes, before);
    bbs.terminal.keys_may_come = false;
    bbs.terminal.frame_due = [] {
      ADD_FAILURE() << "a frame asked for";
      return true;
    };
    if (signal) {
      bbs.files.OnRead([&](const std::string& path) {
        if (path == kDatabasePath) bbs.terminal.signal = 15;
      });
    }
    const BbsRun run = bbs.Run();
    EXPECT_EQ(bbs.terminal.polls, 0);
    if (signal) {
      EXPECT_EQ(run.exit_status, 128 + 15);
      EXPECT_TRUE(run.report.ends_with("; stopped at 1")) << run.report;
    } else {
      EXPECT_EQ(run.database, expected.database);
      EXPECT_EQ(run.cells, expected.cells);
      EXPECT_EQ(run.report, expected.report);
    }
  }
}

TEST_F(RunTest, ReportOfAPassStoppedWithSpace) {
  files.Put(kDatabasePath, DatabaseBytes(KnownChanges()));
  // The first two polls of the keyboard find nothing and the third finds the space. Record 3 is
  // still counted: records 1 and 3 are the 2 in use, one changed and one kept.
  terminal.keys = {"", "", " "};
  RunOutcome outcome = Run();
  EXPECT_EQ(outcome.report, "4 records, 2 in use, 1 changed, 1 kept; stopped at 3");
}

// Only records whose keys change are written: the second write is record 4.
TEST_F(RunTest, ReportAfterTheCauseWhenThePassFails) {
  const std::vector<RecordFields> known = KnownChanges();
  // Record 1 is kept, record 2 takes the first write, record 3 is not in use, and record 4 takes
  // the second write, which fails. Record 4 is counted as in use but as neither changed nor kept,
  // hence 3, 1 and 1.
  files.Put(kDatabasePath, DatabaseBytes({known[3], known[0], known[1], known[0]}));
  files.InjectFault(MemoryFileSystem::Op::kWrite, 2, "Input/output error");
  RunOutcome outcome = Run();
  EXPECT_EQ(outcome.exit_status, 1);
  ASSERT_EQ(outcome.errors.size(), 1u);
  EXPECT_NE(outcome.errors[0].find("Input/output error"), std::string::npos);
  EXPECT_EQ(outcome.report, "4 records, 3 in use, 1 changed, 1 kept; failed at 4");
}

// The run ends before its pass because the rejects list is gone; the report is then empty rather
// than a row of zeros.
TEST_F(RunTest, NoReportWhenThePassWasNotReached) {
  files.Put(kDatabasePath, "");
  files.Delete(kRejectsPath, "x");
  EXPECT_EQ(Run().report, "");
}

TEST_F(RunTest, DryRunCreatesAndDeletesNothing) {
  // The fixture starts without ALLFILES.DAT, so this run meets a missing database and must go
  // through its pass with no records.
  RunOutcome missing = Run({.dry_run = true});
  EXPECT_EQ(missing.exit_status, 0);
  EXPECT_FALSE(files.Exists(kDatabasePath));
  EXPECT_EQ(Row(18), "             Would update the Search Keys of 0 files");
  ASSERT_EQ(missing.notices.size(), 2u);
  EXPECT_EQ(missing.notices[1],
            "ALLFILES.DAT is missing; a real run would create it empty as " + kDatabasePath);

  // An empty configuration file is an error in a dry run too, but the file has to stay.
  files.Put(kConfigPath, "");
  RunOutcome empty = Run({.dry_run = true});
  EXPECT_EQ(empty.exit_status, 1);
  EXPECT_TRUE(files.Exists(kConfigPath));
}

}  // namespace
}  // namespace tamrix
