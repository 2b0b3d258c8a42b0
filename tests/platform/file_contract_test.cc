// The cases of the file contract (file_contract.h), and its in-memory
// realisation; each host's realisation is instantiated beside its own
// tests (posix/files_test.cc, windows/files_test.cc).

#include "platform/file_contract.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bbs/file_database.h"
#include "platform/open_policy.h"
#include "support/failure_of.h"
#include "support/memory_file_system.h"
#include "support/test_clock.h"

namespace tamrix {
namespace {

using Call = ContractFiles::Call;
using Holder = LockOutcome::Holder;

TEST_P(FileContractTest, ReadsAtAndPastTheEnd) {
  host_->Put("ALLFILES.DAT", "0123456789");
  auto file = host_->Files().Open(host_->Dos("ALLFILES.DAT"), OpenMode::kRead, "ALLFILES.DAT");
  EXPECT_EQ(file->HostPath(), host_->Host("ALLFILES.DAT"));
  EXPECT_EQ(file->Length(), 10u);
  EXPECT_TRUE(file->ReadOnly());
  struct Case {
    std::uint64_t offset;
    std::size_t n;
    std::string bytes;
  };
  for (const Case& c : std::vector<Case>{
           {6, 10, "6789"}, {0, 4, "0123"}, {9, 1, "9"}, {10, 4, ""}, {5000, 297, ""}}) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(ReadAll(*file, c.offset, c.n), c.bytes);
  }
}

TEST_P(FileContractTest, ReadContinuesPartialReads) {
  host_->Put("DATA", "0123456789");
  host_->LimitCalls(1);
  auto file = host_->Files().Open(host_->Dos("DATA"), OpenMode::kRead, "DATA");
  const int before = host_->Calls(Call::kRead);
  EXPECT_EQ(ReadAll(*file, 2, 6), "234567");
  EXPECT_EQ(ReadAll(*file, 7, 10), "789");
  EXPECT_GE(host_->Calls(Call::kRead) - before, 6 + 3);
}

TEST_P(FileContractTest, WritesAtOffsets) {
  host_->Put("DATA", "0123456789");
  bool created = true;
  auto file = host_->Files().Open(host_->Dos("DATA"), OpenMode::kReadWrite, "DATA", &created);
  EXPECT_FALSE(created);
  EXPECT_FALSE(file->ReadOnly());
  file->WriteAt(12, "XY", 2);
  file->WriteAt(3, "AB", 2);
  EXPECT_EQ(file->Length(), 14u);
  EXPECT_EQ(ReadAll(*file, 0, 20), std::string("012AB56789\0\0XY", 14));
  file->Close();
  EXPECT_EQ(host_->Read("DATA"), std::string("012AB56789\0\0XY", 14));
}

TEST_P(FileContractTest, WriteContinuesShortWrites) {
  host_->Put("DATA", "");
  host_->LimitCalls(3);
  auto file = host_->Files().Open(host_->Dos("DATA"), OpenMode::kReadWrite, "DATA");
  const int before = host_->Calls(Call::kWrite);
  file->WriteAt(2, "abcdefghij", 10);
  file->Close();
  EXPECT_EQ(host_->Read("DATA"), std::string("\0\0abcdefghij", 12));
  EXPECT_EQ(host_->Calls(Call::kWrite) - before, 4);
}

TEST_P(FileContractTest, FailedWriteAfterPartOfItThrows) {
  host_->Put("ALLFILES.DAT", std::string(700, 'x'));
  auto file = host_->Files().Open(host_->Dos("ALLFILES.DAT"), OpenMode::kReadWrite, "ALLFILES.DAT");
  host_->LimitCalls(4);
  const std::string error = host_->FailWriteCall(2);
  const int before = host_->Calls(Call::kWrite);
  EXPECT_EQ(FailureOf([&] { file->WriteAt(594, "abcdefghij", 10); }),
            "ALLFILES.DAT: cannot write " + host_->Host("ALLFILES.DAT") + " at byte 594: " + error);
  EXPECT_EQ(host_->Calls(Call::kWrite) - before, 2);
  file->Close();
  EXPECT_EQ(host_->Read("ALLFILES.DAT"), std::string(594, 'x') + "abcd" + std::string(102, 'x'));
}

TEST_P(FileContractTest, FallsBackToReadingWhenWritingIsRefused) {
  host_->Put("ALLFILES.DAT", "record");
  for (int which = 0; which < host_->WritingRefusals(); ++which) {
    for (OpenMode mode : {OpenMode::kReadWrite, OpenMode::kReadWriteCreate}) {
      const std::string error = host_->RefuseWriting("ALLFILES.DAT", which);
      SCOPED_TRACE(error);
      const int opens = host_->Calls(Call::kOpen);
      auto file = host_->Files().Open(host_->Dos("ALLFILES.DAT"), mode, "ALLFILES.DAT");
      EXPECT_TRUE(file->ReadOnly());
      EXPECT_EQ(host_->Calls(Call::kOpen) - opens, 2);  // for writing, then for reading
      EXPECT_EQ(ReadAll(*file, 0, 297), "record");
      EXPECT_EQ(FailureOf([&] { file->WriteAt(0, "X", 1); }),
                "ALLFILES.DAT: cannot write " + host_->Host("ALLFILES.DAT") +
                    " at byte 0: " + WritingRefusedAtOpen(error));
    }
  }
  EXPECT_EQ(host_->Read("ALLFILES.DAT"), "record");
}

TEST_P(FileContractTest, OtherOpenErrorsAreFailures) {
  host_->Put("ALLFILES.DAT", "record");
  const std::string error = host_->FailReadWriteOpen();
  const int opens = host_->Calls(Call::kOpen);
  EXPECT_EQ(FailureOf([&] {
              host_->Files().Open(host_->Dos("ALLFILES.DAT"), OpenMode::kReadWrite, "ALLFILES.DAT");
            }),
            "ALLFILES.DAT: cannot open " + host_->Host("ALLFILES.DAT") + ": " + error);
  EXPECT_EQ(host_->Calls(Call::kOpen) - opens, 1);  // no read-only attempt
}

TEST_P(FileContractTest, WritingAFileOpenedForReadingFails) {
  host_->Put("BADKEYS.LST", "THE\r\n");
  auto file = host_->Files().Open(host_->Dos("BADKEYS.LST"), OpenMode::kRead, "BADKEYS.LST");
  EXPECT_TRUE(file->ReadOnly());
  const int before = host_->Calls(Call::kWrite);
  EXPECT_EQ(FailureOf([&] { file->WriteAt(0, "X", 1); }),
            "BADKEYS.LST: cannot write " + host_->Host("BADKEYS.LST") +
                " at byte 0: opened for reading only");
  EXPECT_EQ(host_->Calls(Call::kWrite), before);
  EXPECT_EQ(host_->Read("BADKEYS.LST"), "THE\r\n");
}

TEST_P(FileContractTest, ReadIfExistsFindsNothingAndCreatesNothing) {
  EXPECT_EQ(
      host_->Files().Open(host_->Dos("ALLFILES.DAT"), OpenMode::kReadIfExists, "ALLFILES.DAT"),
      nullptr);
  EXPECT_EQ(host_->Read("ALLFILES.DAT"), "<missing>");
  host_->Put("ALLFILES.DAT", "abc");
  auto file =
      host_->Files().Open(host_->Dos("ALLFILES.DAT"), OpenMode::kReadIfExists, "ALLFILES.DAT");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->ReadOnly());
  EXPECT_EQ(ReadAll(*file, 0, 10), "abc");
}

TEST_P(FileContractTest, CreatesAMissingFileOnceAndSaysSo) {
  bool created = false;
  auto file = host_->Files().Open(host_->Dos("ALLFILES.DAT"), OpenMode::kReadWriteCreate,
                                  "ALLFILES.DAT", &created);
  EXPECT_TRUE(created);
  EXPECT_EQ(file->Length(), 0u);
  EXPECT_FALSE(file->ReadOnly());
  file->WriteAt(0, "new", 3);
  file->Close();
  file = host_->Files().Open(host_->Dos("ALLFILES.DAT"), OpenMode::kReadWriteCreate, "ALLFILES.DAT",
                             &created);
  EXPECT_FALSE(created);
  EXPECT_EQ(ReadAll(*file, 0, 10), "new");
}

TEST_P(FileContractTest, ClosesOnceAndReportsAFailedClose) {
  host_->Put("ALLFILES.DAT", "");
  const std::string dos = host_->Dos("ALLFILES.DAT");
  const int before = host_->Calls(Call::kClose);
  {
    auto file = host_->Files().Open(dos, OpenMode::kReadWrite, "ALLFILES.DAT");
    file->Close();
    file->Close();
  }
  EXPECT_EQ(host_->Calls(Call::kClose) - before, 1);
  { auto file = host_->Files().Open(dos, OpenMode::kReadWrite, "ALLFILES.DAT"); }
  EXPECT_EQ(host_->Calls(Call::kClose) - before, 2);  // the destructor closes
  {
    auto file = host_->Files().Open(dos, OpenMode::kReadWrite, "ALLFILES.DAT");
    const std::string error = host_->FailClose();
    EXPECT_EQ(FailureOf([&] { file->Close(); }),
              "ALLFILES.DAT: cannot close " + host_->Host("ALLFILES.DAT") + ": " + error);
    EXPECT_EQ(FailureOf([&] { file->Close(); }), "");
  }
}

// The run lock on the byte at 2^62: two opens of one file meet it as two
// runs do, shared locks go together, an exclusive one goes alone, and each
// goes with its close; the data stays free for reads and writes through
// another open file, and nothing is written past it.
TEST_P(FileContractTest, TheRunLockKeepsOtherOpensOutButNotTheirReadsAndWrites) {
  host_->Put("ALLFILES.DAT", "0123456789");
  const std::string dos = host_->Dos("ALLFILES.DAT");
  FileSystem& files = host_->Files();
  auto writer = files.Open(dos, OpenMode::kReadWrite, "ALLFILES.DAT");
  auto reader = files.Open(dos, OpenMode::kRead, "ALLFILES.DAT");
  auto other = files.Open(dos, OpenMode::kReadWrite, "ALLFILES.DAT");
  EXPECT_EQ(writer->Lock(LockKind::kExclusive).holder, Holder::kThisFile);
  EXPECT_EQ(reader->Lock(LockKind::kShared).holder, Holder::kTamrixRun);
  EXPECT_EQ(other->Lock(LockKind::kExclusive).holder, Holder::kTamrixRun);
  other->WriteAt(2, "ab", 2);
  EXPECT_EQ(ReadAll(*reader, 0, 10), "01ab456789");
  EXPECT_EQ(other->Length(), 10u);
  writer->Close();
  EXPECT_EQ(reader->Lock(LockKind::kShared).holder, Holder::kThisFile);
  EXPECT_EQ(other->Lock(LockKind::kShared).holder, Holder::kThisFile);
  auto late = files.Open(dos, OpenMode::kReadWrite, "ALLFILES.DAT");
  EXPECT_EQ(late->Lock(LockKind::kExclusive).holder, Holder::kTamrixRun);
  reader.reset();  // a file closed by its destructor gives its lock back too
  other->Close();
  EXPECT_EQ(late->Lock(LockKind::kExclusive).holder, Holder::kThisFile);
  late->Flush();
  late->Close();
  EXPECT_EQ(host_->Read("ALLFILES.DAT"), "01ab456789");
}

// A lock refused says whose lock was in the way: a run's (the byte alone),
// another program's (wider, with its process id where the host tells it),
// or none any more.
TEST_P(FileContractTest, ALockRefusedSaysWhoseLockWasInTheWay) {
  host_->Put("ALLFILES.DAT", "0123456789");
  const std::string dos = host_->Dos("ALLFILES.DAT");
  auto run = host_->Files().Open(dos, OpenMode::kReadWrite, "ALLFILES.DAT");
  const std::uint64_t process = host_->LockWholeFile("ALLFILES.DAT");
  const LockOutcome other = run->Lock(LockKind::kExclusive);
  EXPECT_EQ(other.holder, Holder::kOtherProgram);
  EXPECT_EQ(other.process, process);

  host_->Put("DATA", "0123456789");
  auto file = host_->Files().Open(host_->Dos("DATA"), OpenMode::kReadWrite, "DATA");
  host_->LockInTheWayGoes();
  for (LockKind kind : {LockKind::kExclusive, LockKind::kShared}) {
    EXPECT_EQ(file->Lock(kind).holder, Holder::kGone);
  }
}

// A renewal's database holds its exclusive lock only where a second open
// of the file is refused one: a file system that keeps no locks is found
// out before any byte is written, and the second open is closed at once.
TEST_P(FileContractTest, ADatabaseWhoseLockKeepsNoOneOutIsRefused) {
  const std::string records(2 * kRecordSize, 'r');
  host_->Put("ALLFILES.DAT", records);
  const std::string dos = host_->Dos("ALLFILES.DAT");
  const std::string home = dos.substr(0, dos.size() - std::string_view("ALLFILES.DAT").size());
  TestClock clock;
  host_->KeepNoLocks();
  const int opens = host_->Calls(Call::kOpen);
  const int closes = host_->Calls(Call::kClose);
  FileDatabase db;
  EXPECT_EQ(FailureOf([&] {
              db.Open(host_->Files(), home, BbsConfig{}, clock, DatabaseWrites::kYes,
                      IfMissing::kFail);
            }),
            "ALLFILES.DAT: this file system does not keep locks");
  EXPECT_EQ(host_->Calls(Call::kOpen) - opens, 2);
  EXPECT_EQ(host_->Calls(Call::kClose) - closes, 1);  // the second open, at once
  db.Close();
  EXPECT_EQ(host_->Calls(Call::kClose) - closes, 2);
  EXPECT_EQ(host_->Calls(Call::kWrite), 0);
  EXPECT_EQ(host_->Read("ALLFILES.DAT"), records);
}

// A new host file: created empty, never over a name already taken, and
// deleted while it is still empty.
TEST_P(FileContractTest, CreatesANewHostFileAndNeverOverwrites) {
  FileSystem& files = host_->Files();
  const std::string path = host_->Host("plan.csv");
  auto file = files.OpenHostFile(path, HostOpenMode::kCreateNew, "change list");
  EXPECT_FALSE(file->ReadOnly());
  file->WriteAt(0, "a,b\r\n", 5);
  file->WriteAt(5, "c\r\n", 3);
  file->Close();
  EXPECT_EQ(host_->Read("plan.csv"), "a,b\r\nc\r\n");
  EXPECT_EQ(FailureOf([&] { files.OpenHostFile(path, HostOpenMode::kCreateNew, "change list"); }),
            "change list: cannot create " + path + ": " + host_->NameTaken());
  EXPECT_EQ(host_->Read("plan.csv"), "a,b\r\nc\r\n");

  file = files.OpenHostFile(path, HostOpenMode::kRead, "change list");
  EXPECT_TRUE(file->ReadOnly());
  EXPECT_EQ(ReadAll(*file, 0, 100), "a,b\r\nc\r\n");
  file->Close();
  EXPECT_EQ(FailureOf([&] { files.DeleteIfEmpty(*file, "change list"); }),
            "change list: cannot delete " + path + ": " + kWrittenAfterCheck);

  const std::string again = host_->Host("again.csv");
  file = files.OpenHostFile(again, HostOpenMode::kCreateNew, "change list");
  const std::string error = host_->FailWriteCall(1);
  EXPECT_EQ(FailureOf([&] { file->WriteAt(0, "row\r\n", 5); }),
            "change list: cannot write " + again + " at byte 0: " + error);
  file->Close();
  files.DeleteIfEmpty(*file, "change list");
  EXPECT_EQ(host_->Read("again.csv"), "<missing>");
}

// The in-memory file system: the directory of the test is C:\T.
class MemoryContractFiles : public ContractFiles {
 public:
  FileSystem& Files() override { return files_; }
  void Put(const std::string& name, const std::string& bytes) override {
    files_.Put(Dos(name), bytes);
  }
  std::string Read(const std::string& name) override {
    return files_.Get(Dos(name)).value_or("<missing>");
  }
  std::string Dos(const std::string& name) override { return "C:\\T\\" + name; }
  std::string Host(const std::string& name) override { return Dos(name); }
  void LimitCalls(std::size_t most) override { files_.LimitCalls(most); }
  std::string FailWriteCall(int nth) override {
    files_.InjectFault(MemoryFileSystem::Op::kWrite, nth, MemoryFileSystem::kENOSPC);
    return MemoryFileSystem::kENOSPC;
  }
  int WritingRefusals() override { return 3; }
  std::string RefuseWriting(const std::string& name, int which) override {
    const char* refusals[] = {MemoryFileSystem::kEACCES, MemoryFileSystem::kEPERM,
                              MemoryFileSystem::kEROFS};
    files_.RefuseWriting(Dos(name), refusals[which]);
    return refusals[which];
  }
  std::string FailReadWriteOpen() override {
    files_.InjectFault(MemoryFileSystem::Op::kOpen, 1, MemoryFileSystem::kEIO);
    return MemoryFileSystem::kEIO;
  }
  std::string FailClose() override {
    files_.InjectFault(MemoryFileSystem::Op::kClose, 1, MemoryFileSystem::kEIO);
    return MemoryFileSystem::kEIO;
  }
  std::string NameTaken() override { return "File exists"; }
  std::uint64_t LockWholeFile(const std::string&) override {
    files_.AnswerLocks({LockOutcome::Holder::kOtherProgram, 4711});
    return 4711;
  }
  void LockInTheWayGoes() override { files_.AnswerLocks({LockOutcome::Holder::kGone}); }
  void KeepNoLocks() override { files_.AnswerLocks({}); }
  int Calls(Call call) override {
    const MemoryFileSystem::Op ops[] = {MemoryFileSystem::Op::kOpen, MemoryFileSystem::Op::kRead,
                                        MemoryFileSystem::Op::kWrite, MemoryFileSystem::Op::kClose};
    const MemoryFileSystem::Op op = ops[static_cast<int>(call)];
    const auto made = std::count_if(files_.Log().begin(), files_.Log().end(),
                                    [&](const auto& entry) { return entry.op == op; });
    return static_cast<int>(made) + (call == Call::kClose ? files_.QuietCloses() : 0);
  }

 private:
  MemoryFileSystem files_;
};

INSTANTIATE_TEST_SUITE_P(
    Memory, FileContractTest,
    ::testing::Values(ContractHost{
        "Memory",
        [] { return std::unique_ptr<ContractFiles>(std::make_unique<MemoryContractFiles>()); }}),
    ContractName);

}  // namespace
}  // namespace tamrix
