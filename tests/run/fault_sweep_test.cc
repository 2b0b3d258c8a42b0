// Injected faults swept over every call under the file layer of a small
// whole run: the n-th open, read, write, close, length, lock or flush call
// fails (EIO, ENOSPC, EACCES), a read comes back short and is continued, a
// read finds the file ending early (of the file database: a block that ends
// inside a record), a write goes out short and is continued, or goes out in
// part and the call continuing it fails; n runs from 1 until a run meets no
// fault. The calls are those of the product's own read and write loops, and
// the causes asserted are the product's texts. The records are read ahead in one
// block and only those whose keys change are written. After each run: a
// continued short write changed nothing; every other fault ended the run
// through the error exit with status 1 and its cause; the records before the
// one under work carry their new keys, that one and all later ones are byte
// for byte as before; no file is left open.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "run/change_list.h"
#include "run/restore.h"
#include "run/run.h"
#include "support/bbs_fixture.h"
#include "support/memory_bbs.h"
#include "support/memory_file_system.h"
#include "support/test_signals.h"

namespace tamrix {
namespace {

using Op = MemoryFileSystem::Op;
using Fault = MemoryFileSystem::Fault;

constexpr int kRecords = 5;

// New keys, a record not in use, words only some of which survive, every
// word rejected (rewritten unchanged), and new keys over six old ones.
const std::string& OldDatabase() {
  static const std::string kBytes = DatabaseBytes({
      {.name = "MODEM.ZIP", .description = "Tools for the modem", .old_keys = {"OLD1", "OLD2"}},
      {.status = 3, .name = "GONE.ZIP", .description = "Not in use"},
      {.name = "QWK.ZIP", .description = "Fast QWK reader for mail"},
      {.name = "SAME.ZIP", .description = "The 486 for", .old_keys = {"KEEP"}},
      {.name = "CACHE.ZIP",
       .description = "Disk cache utility",
       .old_keys = {"A1", "A2", "A3", "A4", "A5", "A6"}},
  });
  return kBytes;
}

const char* Subject(const std::string& path) {
  if (path == kConfigPath) return "MAKEWILD.DAT";
  if (path == kRejectsPath) return "BADKEYS.LST";
  return "ALLFILES.DAT";
}

const char* Verb(Op op) {
  switch (op) {
    case Op::kOpen:
      return "open";
    case Op::kRead:
      return "read";
    case Op::kWrite:
      return "write";
    case Op::kClose:
      return "close";
    case Op::kDelete:
      return "delete";
    case Op::kLength:
      return "read";  // the length is read
    case Op::kLock:
      return "lock";
    case Op::kFlush:
      return "flush";
  }
  return "?";
}

using Result = BbsRun;

// Where a cause places a failed read, write or lock: the offset its read or
// write began at, or the lock's byte.
std::string At(const MemoryFileSystem::Entry& fault) {
  if (fault.op == Op::kRead || fault.op == Op::kWrite) {
    return " at byte " + std::to_string(fault.start);
  }
  if (fault.op == Op::kLock) return " at byte " + std::to_string(kRunLockOffset);
  return "";
}

Result RunOnce(const std::function<void(MemoryFileSystem&)>& inject,
               const std::string& rejects = kRejectBytes) {
  MemoryBbs bbs(ConfigBytes(ConfigFields{}), rejects, OldDatabase());
  inject(bbs.files);
  return bbs.Run();
}

// The fault-free run, the standard for every other.
const Result& Reference() {
  static const Result kResult = RunOnce([](MemoryFileSystem&) {});
  return kResult;
}

// The first operation at which a fault fired.
const MemoryFileSystem::Entry& FirstFault(const Result& result) {
  for (const auto& entry : result.log) {
    if (entry.fault) return entry;
  }
  ADD_FAILURE() << "no fault fired";
  return result.log.front();
}

// Where a run stood when its fault fired: the record under work (1 before
// the pass, one past the last once the pass is over) and the record the
// report names (0: no report, the pass had not begun).
struct Where {
  int under_work = 1;
  int failed_at = 0;
};

// The record of a database read or write at `offset`: a slot write lies
// inside its record.
int RecordOfOffset(std::uint64_t offset) { return static_cast<int>(offset / kRecordSize) + 1; }

// Which call of its kind on its file the fault fired at, from 1.
int NthOnItsFile(const Result& result, const MemoryFileSystem::Entry& fault) {
  int k = 0;
  for (const auto& entry : result.log) {
    k += entry.op == fault.op && entry.path == fault.path;
    if (&entry == &fault) break;
  }
  return k;
}

// The record under work is the record written, the first record of a block
// whose read failed, the first record not wholly in a block that came back
// short (the double delivers half of it), the record whose write the
// length is asked for; the lock and the first length come with the open,
// as do the second open, its lock and its close (the check that the lock
// holds), the flush with the last close.
Where WhereFaulted(const Result& result, Fault kind) {
  const MemoryFileSystem::Entry& fault = FirstFault(result);
  if (fault.path != kDatabasePath || fault.op == Op::kOpen || fault.op == Op::kLock) return {};
  if (fault.op == Op::kClose && NthOnItsFile(result, fault) == 1) return {};
  if (fault.op == Op::kClose || fault.op == Op::kFlush) return {kRecords + 1, kRecords};
  int under_work = RecordOfOffset(fault.start);
  if (fault.op == Op::kRead && kind == Fault::kEndsEarly) {
    under_work = RecordOfOffset(fault.offset + fault.moved);
  }
  if (fault.op == Op::kLength) {
    // The k-th length of the database: the open's, then one before each
    // write, of the records the fault-free run writes.
    const int k = NthOnItsFile(result, fault);
    if (k == 1) return {};
    std::vector<int> written;
    for (const auto& entry : Reference().log) {
      if (entry.op == Op::kWrite && entry.path == kDatabasePath) {
        written.push_back(RecordOfOffset(entry.offset));
      }
    }
    under_work = written.at(static_cast<std::size_t>(k - 2));
  }
  return {under_work, std::min(under_work, kRecords)};
}

// Records before `under_work` are new, the others are `expected_under_work`
// (for the record under work) and old.
void ExpectRecords(const Result& result, int under_work, const std::string& expected_under_work) {
  ASSERT_TRUE(result.database);
  ASSERT_EQ(result.database->size(), OldDatabase().size());
  for (int n = 1; n <= kRecords; ++n) {
    const std::string expected = n < under_work    ? RecordAt(*Reference().database, n)
                                 : n == under_work ? expected_under_work
                                                   : RecordAt(OldDatabase(), n);
    EXPECT_EQ(RecordAt(*result.database, n), expected) << "record " << n;
  }
}

// Status 1, the error bar, one cause line naming the file, the operation and
// the system error, and, when the pass had begun (`failed_at` above 0), the
// report with the record at which it failed.
void ExpectErrorExit(const Result& result, const std::string& cause, int failed_at) {
  EXPECT_EQ(result.exit_status, 1);
  ASSERT_EQ(result.errors.size(), 1u);
  EXPECT_EQ(result.errors[0], cause);
  EXPECT_NE(result.Text(5, 1, kScreenColumns).find(" ERROR: Reading MAKEWILD.DAT "),
            std::string::npos)
      << result.Text(5, 1, kScreenColumns);
  if (failed_at > 0) {
    const std::string at = "; failed at " + std::to_string(failed_at);
    EXPECT_TRUE(result.report.ends_with(at)) << result.report;
  } else {
    EXPECT_EQ(result.report, "");
  }
}

void ExpectSameAsReference(const Result& result) {
  EXPECT_EQ(result.exit_status, 0);
  EXPECT_EQ(result.errors, Reference().errors);
  EXPECT_EQ(result.report, Reference().report);
  EXPECT_EQ(result.database, Reference().database);
}

struct Plan {
  const char* name;
  Op op;
  Fault kind;
  const char* message;
  // A second fault at the operation after the first of the same kind: the
  // write that puts the record back fails as well.
  bool then_fails = false;
};

std::vector<Plan> Plans() {
  std::vector<Plan> plans;
  const std::vector<std::pair<const char*, const char*>> errors = {
      {"EIO", MemoryFileSystem::kEIO},
      {"ENOSPC", MemoryFileSystem::kENOSPC},
      {"EACCES", MemoryFileSystem::kEACCES}};
  for (Op op : {Op::kOpen, Op::kRead, Op::kWrite, Op::kClose, Op::kLength, Op::kLock, Op::kFlush}) {
    for (const auto& [name, message] : errors) plans.push_back({name, op, Fault::kError, message});
  }
  plans.push_back({"short read, continued", Op::kRead, Fault::kShortRead, ""});
  plans.push_back({"read ends early", Op::kRead, Fault::kEndsEarly, ""});
  plans.push_back({"short write, continued", Op::kWrite, Fault::kShortWrite, ""});
  for (const auto& [name, message] : errors) {
    plans.push_back({name, Op::kWrite, Fault::kPartWriteFail, message});
  }
  plans.push_back({"EIO, rewrite fails", Op::kWrite, Fault::kError, MemoryFileSystem::kEIO, true});
  plans.push_back(
      {"part, rewrite fails", Op::kWrite, Fault::kPartWriteFail, MemoryFileSystem::kENOSPC, true});
  return plans;
}

// Checks one run in which the planned fault fired.
void CheckOutcome(const Plan& plan, const Result& result) {
  EXPECT_EQ(result.open_files, 0);
  const MemoryFileSystem::Entry& fault = FirstFault(result);
  const Where where = WhereFaulted(result, plan.kind);
  const int under_work = where.under_work;
  const std::string old_record = under_work <= kRecords ? RecordAt(OldDatabase(), under_work) : "";
  // A configuration that cannot be opened is told with the variable that
  // named the home directory.
  const std::string home_note = fault.path == kConfigPath && fault.op == Op::kOpen
                                    ? std::string("; the home directory is WCHOME=C:\\WC")
                                    : "";
  const std::string cause = std::string(Subject(fault.path)) + ": cannot " + Verb(fault.op) + " " +
                            fault.path + At(fault) + ": " + plan.message + home_note;

  // A short read or write continued, or an early end met by the call that
  // found the end anyway, changes nothing.
  if (plan.kind == Fault::kShortWrite || plan.kind == Fault::kShortRead ||
      (plan.kind == Fault::kEndsEarly && fault.moved == 0)) {
    ExpectSameAsReference(result);
    return;
  }
  if (plan.kind == Fault::kEndsEarly) {
    if (fault.path == kConfigPath) {
      // The half that arrives still holds the whole field: nothing changes.
      ExpectSameAsReference(result);
    } else if (fault.path == kRejectsPath) {
      // The reject list ends where the read came back short, as if the file
      // ended there: FOR is no longer rejected.
      const Result cut = RunOnce([](MemoryFileSystem&) {}, kRejectBytes.substr(0, 5));
      EXPECT_EQ(result.exit_status, 0);
      EXPECT_EQ(result.report, cut.report);
      EXPECT_EQ(result.database, cut.database);
      EXPECT_NE(result.database, Reference().database);
    } else {
      const std::string cause_start = "ALLFILES.DAT: record " + std::to_string(under_work) +
                                      " of " + kDatabasePath + " could not be read whole";
      EXPECT_EQ(result.errors.size(), 1u);
      if (!result.errors.empty()) {
        EXPECT_TRUE(result.errors[0].starts_with(cause_start)) << result.errors[0];
      }
      EXPECT_EQ(result.exit_status, 1);
      EXPECT_TRUE(result.report.ends_with("; failed at " + std::to_string(under_work)))
          << result.report;
      // The records the block held whole were renewed; none was read again
      // (the one read of the block took two calls, the second finding the
      // end).
      ExpectRecords(result, under_work, old_record);
      int database_reads = 0;
      for (const auto& entry : result.log) {
        database_reads +=
            entry.op == Op::kRead && entry.path == kDatabasePath && entry.start == entry.offset;
      }
      EXPECT_EQ(database_reads, 1);
    }
    return;
  }

  if (fault.op == Op::kOpen && fault.path == kDatabasePath &&
      plan.message == std::string(MemoryFileSystem::kEACCES) && NthOnItsFile(result, fault) == 2) {
    // The second open, which checks the lock, opened for reading only: it
    // cannot try the exclusive lock.
    ExpectErrorExit(result,
                    "ALLFILES.DAT: cannot lock " + kDatabasePath + " at byte " +
                        std::to_string(kRunLockOffset) + ": Bad file descriptor",
                    /*failed_at=*/0);
    EXPECT_EQ(result.database, OldDatabase());
    return;
  }
  if (fault.op == Op::kOpen && fault.path == kDatabasePath &&
      plan.message == std::string(MemoryFileSystem::kEACCES)) {
    // Writing refused: opened for reading only, and the write of the first
    // record whose keys change (record 1) fails; nothing is written back
    // over it.
    ExpectErrorExit(result,
                    "ALLFILES.DAT: cannot write " + kDatabasePath + " at byte " +
                        std::to_string(KeySlotPosition(1) - 1) +
                        ": writing was refused at the open (Permission denied), so it was "
                        "opened for reading only",
                    /*failed_at=*/1);
    EXPECT_EQ(result.database, OldDatabase());
    return;
  }

  ExpectErrorExit(result, cause, where.failed_at);
  if (fault.op != Op::kWrite) {
    ExpectRecords(result, under_work, old_record);
    return;
  }
  // A failed write of a record's slots (after the call that continues a
  // part-written one) is followed by a check of the length and one write of
  // the slots as read.
  std::size_t at = 0;
  while (!result.log[at].fault) ++at;
  if (plan.kind == Fault::kPartWriteFail) {
    ++at;
    ASSERT_LT(at, result.log.size());
    EXPECT_EQ(result.log[at].op, Op::kWrite);
    EXPECT_EQ(result.log[at].start, fault.offset);
    EXPECT_EQ(result.log[at].moved, 0u);
  }
  ASSERT_LT(at + 2, result.log.size());
  EXPECT_EQ(result.log[at + 1].op, Op::kLength);
  EXPECT_EQ(result.log[at + 2].op, Op::kWrite);
  EXPECT_EQ(result.log[at + 2].offset, fault.offset);
  EXPECT_EQ(result.log[at + 2].size, static_cast<std::size_t>(kAllKeySlotsBytes));
  EXPECT_EQ(result.log[at + 2].fault, plan.then_fails);
  std::string under_work_now = old_record;
  if (plan.then_fails && plan.kind == Fault::kPartWriteFail) {
    // The first half of the new slots went out and nothing put it back.
    const std::string new_record = RecordAt(*Reference().database, under_work);
    const std::size_t slots = KeySlotPosition(1) - 1;
    const std::size_t half = kAllKeySlotsBytes / 2;
    under_work_now.replace(slots, half, new_record, slots, half);
    // So the record differs from the old one, if at all, inside its key slots.
    const std::string now = RecordAt(*result.database, under_work);
    const std::size_t slots_end = KeySlotPosition(kKeyCount) - 1 + kKeySlotBytes;
    EXPECT_EQ(now.substr(0, slots), old_record.substr(0, slots));
    EXPECT_EQ(now.substr(slots_end), old_record.substr(slots_end));
  }
  ExpectRecords(result, under_work, under_work_now);
}

TEST(FaultSweepTest, EveryOperationOfASmallRun) {
  const Result& reference = Reference();
  ASSERT_EQ(reference.exit_status, 0);
  ASSERT_NE(reference.database, OldDatabase());
  int swept = 0;
  for (const Plan& plan : Plans()) {
    int points = 0;
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(plan.name) + " at " + Verb(plan.op) + " " + std::to_string(nth));
      Result result = RunOnce([&](MemoryFileSystem& files) {
        files.InjectFault(plan.op, nth, plan.kind, plan.message);
        // The write-back follows the failed write, or the call that
        // continues a part-written one.
        if (plan.then_fails) {
          files.InjectFault(plan.op, nth + (plan.kind == Fault::kPartWriteFail ? 2 : 1),
                            Fault::kError, MemoryFileSystem::kEIO);
        }
      });
      if (result.faults_fired == 0) {
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.database, reference.database);
        break;
      }
      EXPECT_EQ(result.faults_fired, plan.then_fails ? 2 : 1);
      CheckOutcome(plan, result);
      ++points;
    }
    // The sweep reached every operation of its kind that the run makes (the
    // refused open ends the run early and so has fewer writes to reach).
    int operations = 0;
    for (const auto& entry : reference.log) operations += entry.op == plan.op;
    EXPECT_EQ(points, operations) << plan.name << " at " << Verb(plan.op);
    swept += points;
  }
  RecordProperty("fault_points", swept);
  std::printf("fault points swept: %d\n", swept);
}

const std::string kListPath = "done.csv";

// Every kind of operation, each failing with EIO.
constexpr Op kEveryOp[] = {Op::kOpen,   Op::kRead,   Op::kWrite, Op::kClose,
                           Op::kDelete, Op::kLength, Op::kLock,  Op::kFlush};

// The subject a failure of the file gives.
std::string SubjectOf(const std::string& path) {
  return path == kListPath ? "change list" : Subject(path);
}

// Every record is either as it was or as the fault-free run leaves it.
void ExpectOldOrNew(const std::string& database, const std::string& old_bytes,
                    const std::string& new_bytes) {
  ASSERT_EQ(database.size(), old_bytes.size());
  for (int n = 1; n <= kRecords; ++n) {
    const std::string now = RecordAt(database, n);
    EXPECT_TRUE(now == RecordAt(old_bytes, n) || now == RecordAt(new_bytes, n)) << "record " << n;
  }
}

// The one cause line names the file that failed and the operation (and,
// for a configuration that cannot be opened, the variable that named the
// home directory).
void ExpectCause(const RunOutcome& outcome, const MemoryFileSystem::Entry& fault) {
  EXPECT_EQ(outcome.exit_status, kExitError);
  ASSERT_FALSE(outcome.errors.empty());
  const std::string home_note = fault.path == kConfigPath && fault.op == Op::kOpen
                                    ? std::string("; the home directory is WCHOME=C:\\WC")
                                    : "";
  EXPECT_EQ(outcome.errors[0], SubjectOf(fault.path) + ": cannot " + Verb(fault.op) + " " +
                                   fault.path + At(fault) + ": " + MemoryFileSystem::kEIO +
                                   home_note);
}

// The record numbers of the whole rows of a list's bytes.
std::set<std::uint64_t> ListedRecords(const std::string& list) {
  MemoryFileSystem files;
  files.Put(kListPath, list);
  std::unique_ptr<File> file = files.OpenHostFile(kListPath, HostOpenMode::kRead, "test");
  ChangeListReader reader(*file, file->Length());
  ChangeListRow row;
  std::string error;
  std::set<std::uint64_t> records;
  while (reader.Next(row, error)) {
    if (error.empty()) records.insert(row.record);
  }
  return records;
}

// A run with a change list: every file operation it makes after the list
// is created fails once. Each time every record is old or new, the list
// (when the pass began) holds a row for every record that changed, and the
// cause line names the file and the operation.
TEST(FaultSweepTest, EveryOperationOfARunWithAChangeList) {
  auto run = [](const std::function<void(MemoryFileSystem&)>& inject) {
    auto bbs =
        std::make_unique<MemoryBbs>(ConfigBytes(ConfigFields{}), kRejectBytes, OldDatabase());
    std::string cause;
    std::unique_ptr<ChangeListWriter> list = CreateChangeList(bbs->files, kListPath, cause);
    EXPECT_NE(list, nullptr) << cause;
    inject(bbs->files);
    RunOptions options;
    options.changes = list.get();
    BbsRun result = bbs->Run(options);
    // The list is the caller's, and goes when the program ends.
    list.reset();
    result.open_files = bbs->files.OpenFiles();
    return std::make_pair(std::move(result), bbs->files.Get(kListPath));
  };
  const auto [reference, reference_list] = run([](MemoryFileSystem&) {});
  ASSERT_EQ(reference.exit_status, 0);
  ASSERT_TRUE(reference_list);
  EXPECT_EQ(ListedRecords(*reference_list), (std::set<std::uint64_t>{1, 3, 5}));
  int swept = 0;
  for (Op op : kEveryOp) {
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(Verb(op)) + " " + std::to_string(nth));
      const auto [result, list] =
          run([&](MemoryFileSystem& files) { files.InjectFault(op, nth, MemoryFileSystem::kEIO); });
      if (result.faults_fired == 0) break;
      ++swept;
      ExpectCause(result, FirstFault(result));
      ExpectOldOrNew(*result.database, OldDatabase(), *reference.database);
      EXPECT_EQ(result.open_files, 0);
      if (!list) {
        // Only a run that ended before its pass removes its list, and then
        // nothing was written.
        EXPECT_EQ(result.report, "");
        EXPECT_EQ(result.database, OldDatabase());
        continue;
      }
      const std::set<std::uint64_t> listed = ListedRecords(*list);
      for (int n = 1; n <= kRecords; ++n) {
        if (RecordAt(*result.database, n) != RecordAt(OldDatabase(), n)) {
          EXPECT_EQ(listed.count(static_cast<std::uint64_t>(n)), 1u) << "record " << n;
        }
      }
    }
  }
  EXPECT_GT(swept, 20);
  std::printf("fault points swept with a change list: %d\n", swept);
}

// A restore of the list a run wrote: every file operation of it fails once.
// Each time every record is old or new, and the cause line names the file
// and the operation.
TEST(FaultSweepTest, EveryOperationOfARestore) {
  MemoryBbs renewal(ConfigBytes(ConfigFields{}), kRejectBytes, OldDatabase());
  std::string cause;
  std::unique_ptr<ChangeListWriter> writer = CreateChangeList(renewal.files, kListPath, cause);
  ASSERT_NE(writer, nullptr) << cause;
  RunOptions options;
  options.changes = writer.get();
  ASSERT_EQ(renewal.Run(options).exit_status, 0);
  const std::string renewed = *renewal.files.Get(kDatabasePath);
  const std::string list = *renewal.files.Get(kListPath);
  ASSERT_NE(renewed, OldDatabase());

  auto restore = [&](const std::function<void(MemoryFileSystem&)>& inject) {
    MemoryBbs bbs(ConfigBytes(ConfigFields{}), kRejectBytes, renewed);
    bbs.files.Put(kListPath, list);
    inject(bbs.files);
    TestSignals signals;
    BbsRun result;
    static_cast<RunOutcome&>(result) =
        RunRestore(bbs.env, bbs.files, signals, bbs.clock, {kListPath, false});
    result.database = bbs.files.Get(kDatabasePath);
    result.log = bbs.files.Log();
    result.faults_fired = bbs.files.FaultsFired();
    result.open_files = bbs.files.OpenFiles();
    return result;
  };
  const BbsRun reference = restore([](MemoryFileSystem&) {});
  ASSERT_EQ(reference.exit_status, 0);
  ASSERT_EQ(reference.database, OldDatabase());
  int swept = 0;
  for (Op op : kEveryOp) {
    for (int nth = 1;; ++nth) {
      SCOPED_TRACE(std::string(Verb(op)) + " " + std::to_string(nth));
      const BbsRun result = restore(
          [&](MemoryFileSystem& files) { files.InjectFault(op, nth, MemoryFileSystem::kEIO); });
      if (result.faults_fired == 0) break;
      ++swept;
      ExpectCause(result, FirstFault(result));
      ExpectOldOrNew(*result.database, renewed, OldDatabase());
      EXPECT_EQ(result.open_files, 0);
    }
  }
  EXPECT_GT(swept, 15);
  std::printf("fault points swept in a restore: %d\n", swept);
}

}  // namespace
}  // namespace tamrix
