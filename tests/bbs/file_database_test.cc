#include "bbs/file_database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/failure.h"
#include "support/bbs_fixture.h"
#include "support/failure_of.h"
#include "support/memory_file_system.h"
#include "support/test_clock.h"

namespace tamrix {
namespace {

using Op = MemoryFileSystem::Op;

const std::string kHome = "C:\\WC\\";
const std::string kDbDir = "C:\\WC\\FILES\\";
const std::string kDbPath = kDbDir + "ALLFILES.DAT";

BbsConfig Config() {
  BbsConfig config;
  config.file_db_dir = kDbDir;
  return config;
}

// Records of random bytes, status byte 0.
std::string RandomRecords(int count, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(static_cast<std::size_t>(count) * kRecordSize, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  for (int i = 0; i < count; ++i) bytes[static_cast<std::size_t>(i) * kRecordSize] = 0;
  return bytes;
}

std::string RecordBytes(const std::string& file, std::uint64_t n) {
  return file.substr((n - 1) * kRecordSize, kRecordSize);
}

std::string Bytes(const FileRecord& record) {
  return std::string(record.bytes.begin(), record.bytes.end());
}

std::string SlotBytes(std::string_view key) {
  KeySlot slot = EncodeKeySlot(key);
  return std::string(reinterpret_cast<const char*>(slot.data()), slot.size());
}

NewKeys Keys(const std::vector<std::string>& texts) {
  NewKeys keys;
  for (const std::string& text : texts) keys.keys[keys.count++] = text;
  return keys;
}

// Opens the database as a run that writes (or a dry run) and creates a
// missing one.
void OpenRun(FileDatabase& db, FileSystem& files, const Clock& clock,
             DatabaseWrites writes = DatabaseWrites::kYes, const std::string& home = kHome,
             const BbsConfig& config = Config()) {
  db.Open(files, home, config, clock, writes, IfMissing::kCreate);
}

// The keys of record n, `record` as read, written as the pass writes them:
// only when the slots change. Whether they did.
bool WriteKeys(FileDatabase& db, std::uint64_t n, const FileRecord& record, const NewKeys& keys) {
  const KeySlots slots = RenewedSlots(record, keys);
  if (HoldsSlots(record, slots)) return false;
  db.WriteSlots(n, record, slots);
  return true;
}

// Where ALLFILES.DAT is looked for, for the database directories a
// MAKEWILD.DAT may name, under homes with and without a drive letter.
TEST(FileDatabaseTest, DirectoryFromTheConfigurationAndTheHome) {
  struct Case {
    const char* name;
    std::string home;
    std::string file_db_dir;
    std::string opened;  // the path the file database is opened by
  };
  const std::vector<Case> cases = {
      {"drive letter stands", "C:\\WC\\", "D:\\FILES\\", "D:\\FILES\\ALLFILES.DAT"},
      {"drive-relative stands", "C:\\WC\\", "C:REL\\", "C:REL\\ALLFILES.DAT"},
      {"empty is the home", "C:\\WC\\", "", "C:\\WC\\ALLFILES.DAT"},
      {"relative is in the home", "C:\\WC\\", "FILEDB\\", "C:\\WC\\FILEDB\\ALLFILES.DAT"},
      {"dot-relative is in the home", "C:\\WC\\", ".\\FILEDB\\", "C:\\WC\\.\\FILEDB\\ALLFILES.DAT"},
      {"backslash goes on the home's drive", "C:\\WC\\", "\\WC\\FILEDB\\",
       "C:\\WC\\FILEDB\\ALLFILES.DAT"},
      {"lower-case drive of the home", "d:\\bbs\\", "\\FILES\\", "d:\\FILES\\ALLFILES.DAT"},
      {"drive-relative home", "E:BBS\\", "\\FILES\\", "E:\\FILES\\ALLFILES.DAT"},
      {"slash stays a host path", "C:\\WC\\", "/srv/files/", "/srv/files/ALLFILES.DAT"},
      {"two backslashes stand", "C:\\WC\\", "\\\\SERVER\\SHARE\\",
       "\\\\SERVER\\SHARE\\ALLFILES.DAT"},
      {"host home: backslash stays a host path", "/srv/bbs\\", "\\WC\\FILEDB\\",
       "\\WC\\FILEDB\\ALLFILES.DAT"},
      {"host home: empty is the home", "/srv/bbs\\", "", "/srv/bbs\\ALLFILES.DAT"},
      {"host home: relative is in the home", "/srv/bbs\\", "files/",
       "/srv/bbs\\files/ALLFILES.DAT"},
      {"relative host home", "bbs\\", "FILEDB\\", "bbs\\FILEDB\\ALLFILES.DAT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    TestClock clock;
    files.Put(c.opened, RandomRecords(2, 3));
    files.Put("ALLFILES.DAT", RandomRecords(5, 4));  // one in the working directory
    BbsConfig config;
    config.file_db_dir = c.file_db_dir;
    FileDatabase db;
    OpenRun(db, files, clock, DatabaseWrites::kYes, c.home, config);
    EXPECT_EQ(db.HostPath(), c.opened);
    EXPECT_FALSE(db.Created());
    EXPECT_EQ(db.RecordCount(), 2u);
    db.Close();
  }
}

TEST(FileDatabaseTest, WholeRecordsOnlyReadInBlocks) {
  struct Case {
    std::size_t length;
    std::uint64_t records;
  };
  constexpr std::size_t kSize = kRecordSize;
  constexpr std::size_t kBlock = kReadAheadRecords;
  const std::string all = RandomRecords(static_cast<int>(2 * kBlock + 6), 1);
  for (const Case& c : std::vector<Case>{{0, 0},
                                         {kSize - 1, 0},
                                         {kSize, 1},
                                         {3 * kSize, 3},
                                         {3 * kSize + 100, 3},
                                         {kBlock * kSize, kBlock},
                                         {(kBlock + 1) * kSize + 5, kBlock + 1},
                                         {(2 * kBlock + 5) * kSize + 296, 2 * kBlock + 5}}) {
    SCOPED_TRACE(c.length);
    MemoryFileSystem files;
    TestClock clock;
    const std::string bytes = all.substr(0, c.length);
    files.Put(kDbPath, bytes);
    FileDatabase db;
    OpenRun(db, files, clock);
    EXPECT_EQ(db.Length(), c.length);
    EXPECT_EQ(db.RecordCount(), c.records);
    EXPECT_FALSE(db.Created());
    EXPECT_EQ(db.HostPath(), kDbPath);
    FileRecord record;
    for (std::uint64_t n = 1; n <= db.RecordCount(); ++n) {
      record = db.Read(n);
      EXPECT_EQ(Bytes(record), RecordBytes(bytes, n));
    }
    db.Close();
    // One read per block of whole records, each from where the one before
    // ended; the part-record at the end is never asked for.
    std::vector<std::pair<std::uint64_t, std::size_t>> reads;
    for (const auto& e : files.Log()) {
      if (e.op == Op::kRead) reads.emplace_back(e.offset, e.size);
    }
    std::vector<std::pair<std::uint64_t, std::size_t>> expected;
    for (std::uint64_t first = 0; first < c.records; first += kBlock) {
      expected.emplace_back(first * kSize,
                            std::min<std::uint64_t>(kBlock, c.records - first) * kSize);
    }
    EXPECT_EQ(reads, expected);
    EXPECT_EQ(files.Count(Op::kWrite, kDbPath), 0);
    EXPECT_EQ(files.Get(kDbPath), bytes);
    EXPECT_EQ(files.OpenFiles(), 0);
    EXPECT_EQ(db.RecordCount(), c.records);  // kept for the closing lines
  }
}

// Another program rewrites the file as the clock moves on by `step` between
// two records: each record taken to be written (Aged asked first) comes from
// a read made at most kReadAheadMicros before, and records are read ahead as
// far as that allows; taken only to be read, they come from the block.
TEST(FileDatabaseTest, NoRecordIsWrittenFromAReadOlderThanATenthOfASecond) {
  constexpr int kRecords = 500;
  struct Case {
    const char* name;
    std::uint64_t step;
    int per_read;  // records taken from each read
  };
  const std::vector<Case> cases = {
      {"clock standing", 0, static_cast<int>(kReadAheadRecords)},
      {"1 ms a record", 1000, 101},
      {"40 ms a record", 40000, 3},
      {"exactly the limit", kReadAheadMicros, 2},
      {"just over the limit", kReadAheadMicros + 1, 1},
      {"2 s a record", 2000000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    TestClock clock;
    // Generation g of the file carries g in bytes 2-3 of every record.
    std::string bytes = RandomRecords(kRecords, 8);
    auto put_generation = [&](int generation) {
      for (int n = 0; n < kRecords; ++n) {
        bytes[n * kRecordSize + 1] = static_cast<char>(generation & 0xFF);
        bytes[n * kRecordSize + 2] = static_cast<char>(generation >> 8);
      }
      files.Put(kDbPath, bytes);
    };
    put_generation(0);
    FileDatabase db;
    OpenRun(db, files, clock);
    FileRecord record;
    for (int n = 1; n <= kRecords; ++n) {
      const int reads = files.Count(Op::kRead, kDbPath);
      record = db.Read(n);
      // Read alone takes the block as it is, however old.
      if (n > 1 && (n - 1) % kReadAheadRecords != 0) {
        EXPECT_EQ(files.Count(Op::kRead, kDbPath), reads) << "record " << n;
      }
      if (db.Aged()) record = db.Read(n);
      // Generation g stood from g steps on; it was read no earlier.
      const std::uint64_t read_at = (record.bytes[1] | record.bytes[2] << 8) * c.step;
      EXPECT_LE(clock.now - read_at, kReadAheadMicros) << "record " << n;
      clock.now += c.step;
      put_generation(n);
    }
    db.Close();
    EXPECT_EQ(files.Count(Op::kRead, kDbPath), (kRecords + c.per_read - 1) / c.per_read);
  }
}

// Whatever was read ahead is read again after a drop, as after a pause; a
// record written is taken from memory as written.
TEST(FileDatabaseTest, ADropReadsAfreshAndWrittenRecordsStayAsWritten) {
  MemoryFileSystem files;
  TestClock clock;
  std::string bytes = RandomRecords(4, 6);
  files.Put(kDbPath, bytes);
  FileDatabase db;
  OpenRun(db, files, clock);
  FileRecord record = db.Read(1);
  const std::string key = "ZIP";
  ASSERT_TRUE(WriteKeys(db, 1, record, Keys({key})));
  const std::string written = RecordBytes(*files.Get(kDbPath), 1);
  ASSERT_NE(written, Bytes(record));
  // Another program changes record 2 behind the records read ahead.
  bytes = *files.Get(kDbPath);
  bytes[kRecordSize + 1] ^= 0x55;
  files.Put(kDbPath, bytes);
  record = db.Read(2);
  EXPECT_NE(Bytes(record), RecordBytes(bytes, 2));  // still the block as read
  record = db.Read(1);
  EXPECT_EQ(Bytes(record), written);
  EXPECT_EQ(files.Count(Op::kRead, kDbPath), 1);

  db.DropReadAhead();
  record = db.Read(2);
  EXPECT_EQ(Bytes(record), RecordBytes(bytes, 2));
  EXPECT_EQ(files.Count(Op::kRead, kDbPath), 2);
  db.Close();
  // Closed, nothing read ahead is left to take.
  EXPECT_THROW(db.Read(3), Failure);
}

TEST(FileDatabaseTest, MissingDatabaseIsCreatedEmpty) {
  MemoryFileSystem files;
  TestClock clock;
  FileDatabase db;
  OpenRun(db, files, clock);
  EXPECT_TRUE(db.Created());
  EXPECT_EQ(db.RecordCount(), 0u);
  EXPECT_EQ(db.Length(), 0u);
  EXPECT_EQ(db.HostPath(), kDbPath);
  db.Close();
  EXPECT_EQ(files.Get(kDbPath), "");
  EXPECT_TRUE(db.Created());
  EXPECT_EQ(files.OpenFiles(), 0);
}

// A record whose slots change gets one write of its slots, at their place;
// one whose slots stay (no keys, or the keys it holds) is not written at all.
TEST(FileDatabaseTest, WriteKeysRewritesOnlyTheSlotsOfItsKeysAndOnlyWhenTheyChange) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"ZIP", "ABCDEFGHIJ"},
      {"ONE", "TWO", "THREE", "FOUR", "FIVE", "SIXSIXSIXS"},
      {"OLD1", "OLDKEY2"},
      {"OLD1", "OLDKEY2", "O3", "OLD4OLD4OL", "OLDFIVE", "OLD6"},
  };
  for (const auto& texts : cases) {
    SCOPED_TRACE(texts.size());
    MemoryFileSystem files;
    TestClock clock;
    std::string before = RandomRecords(3, 11) + "tail";
    // Record 2 holds six old keys.
    const char* old_keys[] = {"OLD1", "OLDKEY2", "O3", "OLD4OLD4OL", "OLDFIVE", "OLD6"};
    constexpr std::size_t kSecond = kRecordSize;  // where record 2 begins
    for (int slot = 1; slot <= kKeyCount; ++slot) {
      before.replace(kSecond + KeySlotPosition(slot) - 1, kKeySlotBytes,
                     SlotBytes(old_keys[slot - 1]));
    }
    files.Put(kDbPath, before);
    FileDatabase db;
    OpenRun(db, files, clock);
    const FileRecord& record = db.Read(2);
    const std::size_t log_start = files.Log().size();
    const std::vector<std::string> strings = texts;  // the views point here
    const bool changed = WriteKeys(db, 2, record, Keys(strings));

    std::string expected_record = RecordBytes(before, 2);
    for (std::size_t i = 0; i < strings.size(); ++i) {
      expected_record.replace(KeySlotPosition(static_cast<int>(i) + 1) - 1, kKeySlotBytes,
                              SlotBytes(strings[i]));
    }
    std::string expected = before;
    expected.replace(kSecond, kRecordSize, expected_record);
    const std::string after = *files.Get(kDbPath);
    EXPECT_EQ(after, expected);
    EXPECT_EQ(changed, expected != before);
    // Slots above the last key keep the old keys, byte for byte.
    for (std::size_t slot = strings.size() + 1; slot <= kKeyCount; ++slot) {
      EXPECT_EQ(after.substr(kSecond + KeySlotPosition(static_cast<int>(slot)) - 1, kKeySlotBytes),
                SlotBytes(old_keys[slot - 1]));
    }
    // Every byte outside the key slots of the record as read.
    const int first = KeySlotPosition(1);
    for (int p = 1; p <= kRecordSize; ++p) {
      if (p < first || p >= first + kAllKeySlotsBytes) {
        EXPECT_EQ(after[kSecond + p - 1], before[kSecond + p - 1]) << p;
      }
    }
    // When the slots change, the length is asked and the 66 slot bytes are
    // written with one write at their place; else nothing is done at all.
    if (!changed) {
      EXPECT_EQ(files.Log().size(), log_start);
    } else {
      ASSERT_EQ(files.Log().size(), log_start + 2);
      EXPECT_EQ(files.Log()[log_start].op, Op::kLength);
      EXPECT_EQ(files.Log().back().op, Op::kWrite);
      EXPECT_EQ(files.Log().back().offset, kSecond + KeySlotPosition(1) - 1);
      EXPECT_EQ(files.Log().back().size, static_cast<std::size_t>(kAllKeySlotsBytes));
    }
    // The record read ahead is as written, and taken from memory.
    EXPECT_EQ(Bytes(db.Read(2)), expected_record);
    EXPECT_EQ(files.Count(Op::kRead, kDbPath), 1);
    db.Close();
    EXPECT_EQ(files.OpenFiles(), 0);
  }
}

// Writing refused: records whose slots stay go by, the first change fails.
TEST(FileDatabaseTest, AReadOnlyDatabaseFailsAtTheFirstChangeAndChangesNothing) {
  MemoryFileSystem files;
  TestClock clock;
  const std::string before = RandomRecords(2, 5);
  files.Put(kDbPath, before);
  files.RefuseWriting(kDbPath);
  FileDatabase db;
  OpenRun(db, files, clock);
  const FileRecord& record = db.Read(1);
  EXPECT_FALSE(WriteKeys(db, 1, record, NewKeys{}));
  const std::string key = "ZIP";
  EXPECT_EQ(FailureOf([&] { WriteKeys(db, 1, record, Keys({key})); }),
            "ALLFILES.DAT: cannot write " + kDbPath +
                " at byte 145: writing was refused at the open (Permission denied), so it was "
                "opened for reading only");
  EXPECT_EQ(files.Get(kDbPath), before);
  EXPECT_EQ(Bytes(record), RecordBytes(before, 1));  // the record as read again
  EXPECT_EQ(files.Count(Op::kWrite, kDbPath), 0);    // refused before the system is asked
  db.Close();
  EXPECT_EQ(files.OpenFiles(), 0);
}

// Passes everything to the file it wraps, but reads as if the file had been
// cut to `length` bytes by another program after its length was asked.
class ShortenedFile : public File {
 public:
  ShortenedFile(std::unique_ptr<File> file, std::uint64_t length)
      : File(file->HostPath(), "", ""), file_(std::move(file)), length_(length) {
    SetIdentity(file_->Identity());
    SetFoundPermissions(file_->Permissions());
  }

 private:
  HostCall LengthCall() override { return {file_->Length(), ""}; }
  HostCall ModifiedTimeCall() override { return {file_->ModifiedTime(), ""}; }
  HostCall ReadCall(std::uint64_t offset, void* buf, std::size_t n) override {
    if (offset >= length_) return {0, ""};
    return {std::min<std::uint64_t>(file_->ReadAt(offset, buf, n), length_ - offset), ""};
  }
  HostCall WriteCall(std::uint64_t offset, const void* buf, std::size_t n) override {
    file_->WriteAt(offset, buf, n);
    return {n, ""};
  }
  HostLock LockCall(LockKind kind) override { return {file_->Lock(kind), ""}; }
  HostCall PermissionsCall(std::uint32_t bits) override {
    file_->SetPermissions(bits);
    return {};
  }
  HostCall FlushCall() override {
    file_->Flush();
    return {};
  }
  bool IsOpen() const override { return open_; }
  std::string CloseCall() override {
    open_ = false;
    file_->Close();
    return "";
  }

  std::unique_ptr<File> file_;
  std::uint64_t length_;
  bool open_ = true;
};

// Opens files as `files` does, but each as if cut to `length` bytes.
class ShortenedFiles : public FileSystem {
 public:
  ShortenedFiles(FileSystem& files, std::uint64_t length) : files_(files), length_(length) {}
  std::unique_ptr<File> Open(std::string_view dos_path, OpenMode mode, std::string_view subject,
                             bool* created) override {
    return std::make_unique<ShortenedFile>(files_.Open(dos_path, mode, subject, created), length_);
  }
  std::unique_ptr<File> OpenHostFile(std::string_view host_path, HostOpenMode mode,
                                     std::string_view subject) override {
    return files_.OpenHostFile(host_path, mode, subject);
  }
  void DeleteIfEmpty(const File& opened, std::string_view subject) override {
    files_.DeleteIfEmpty(opened, subject);
  }

 private:
  FileSystem& files_;
  std::uint64_t length_;
};

TEST(FileDatabaseTest, ARecordThatCannotBeReadWholeFails) {
  constexpr std::uint64_t kSize = kRecordSize;
  for (std::uint64_t cut : {kSize * 2, kSize * 3 - 1}) {
    SCOPED_TRACE(cut);
    MemoryFileSystem files;
    TestClock clock;
    const std::string before = RandomRecords(3, 9);
    files.Put(kDbPath, before);
    ShortenedFiles shortened(files, cut);
    FileDatabase db;
    OpenRun(db, shortened, clock);
    ASSERT_EQ(db.RecordCount(), 3u);
    FileRecord record;
    // The block from record 2 ends inside record 3 or before it: record 2
    // comes whole, record 3 fails without another read.
    record = db.Read(2);
    EXPECT_EQ(FailureOf([&] { record = db.Read(3); }),
              "ALLFILES.DAT: record 3 of " + kDbPath +
                  " could not be read whole: the file is shorter than when the run began");
    EXPECT_EQ(Bytes(record), RecordBytes(before, 2));
    EXPECT_EQ(files.Count(Op::kRead, kDbPath), 1);
    db.Close();
    EXPECT_EQ(files.Count(Op::kWrite, kDbPath), 0);
    EXPECT_EQ(files.Get(kDbPath), before);
    EXPECT_EQ(files.OpenFiles(), 0);
  }
}

// Another program cuts the file short in mid-pass, at the record chosen
// (as a repair tool that packs it does): no record it no longer holds whole
// is written, so the file never grows back, and the records before the cut
// keep their new keys.
TEST(FileDatabaseTest, NoRecordIsWrittenPastTheEndOfAShortenedFile) {
  struct Case {
    const char* name;
    std::uint64_t cut_before;  // the record whose write finds the file cut
    std::uint64_t cut_to;      // bytes the file keeps
  };
  constexpr std::uint64_t kSize = kRecordSize;
  const std::vector<Case> cases = {
      {"cut before the record", 4, 3 * kSize},
      {"cut inside the record", 4, 3 * kSize + 200},
      {"cut one byte short of it", 4, 4 * kSize - 1},
      {"cut to nothing", 1, 0},
      {"cut well before it", 6, kSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    TestClock clock;
    const std::string before = RandomRecords(6, 3);
    files.Put(kDbPath, before);
    FileDatabase db;
    OpenRun(db, files, clock);
    const FileRecord* record = nullptr;
    const std::string key = "ZIP";
    std::string cause;
    std::uint64_t n = 1;
    for (; n <= db.RecordCount() && cause.empty(); ++n) {
      record = &db.Read(n);  // from the block read at record 1
      if (n == c.cut_before) files.Put(kDbPath, files.Get(kDbPath)->substr(0, c.cut_to));
      cause = FailureOf([&] { WriteKeys(db, n, *record, Keys({key})); });
    }
    EXPECT_EQ(n - 1, c.cut_before);
    EXPECT_EQ(cause, "ALLFILES.DAT: record " + std::to_string(c.cut_before) + " of " + kDbPath +
                         " was not written: the file is shorter than when the run began");
    EXPECT_EQ(Bytes(*record), RecordBytes(before, c.cut_before));  // the slots as read
    const std::string after = *files.Get(kDbPath);
    EXPECT_EQ(after.size(), c.cut_to);
    for (std::uint64_t m = 1; m * kSize <= c.cut_to; ++m) {
      EXPECT_NE(RecordBytes(after, m), RecordBytes(before, m)) << m;  // new keys
    }
    // From the record under work on, what the file still holds is as it was.
    const std::uint64_t start = std::min(c.cut_to, (c.cut_before - 1) * kSize);
    EXPECT_TRUE(after.substr(start) == before.substr(start, c.cut_to - start));
    db.Close();
    EXPECT_EQ(files.OpenFiles(), 0);
  }
}

// Between the read of a record and the write of its slots another program
// changes every other byte of it (the uploader, the description, the
// status): none of that is lost, since only the slots are written.
TEST(FileDatabaseTest, BytesOutsideTheSlotsChangedMeanwhileStay) {
  MemoryFileSystem files;
  TestClock clock;
  const std::string before = RandomRecords(3, 21);
  files.Put(kDbPath, before);
  FileDatabase db;
  OpenRun(db, files, clock);
  const FileRecord& record = db.Read(2);
  std::string meanwhile = before;
  for (std::size_t i = kRecordSize; i < 2 * kRecordSize; ++i) meanwhile[i] ^= 0x5A;
  files.Put(kDbPath, meanwhile);
  const std::string key = "ZIP";
  ASSERT_TRUE(WriteKeys(db, 2, record, Keys({key})));
  std::string expected = meanwhile;
  const std::size_t slots = kRecordSize + KeySlotPosition(1) - 1;
  expected.replace(slots, kAllKeySlotsBytes,
                   Bytes(record).substr(KeySlotPosition(1) - 1, kAllKeySlotsBytes));
  EXPECT_EQ(files.Get(kDbPath), expected);
  db.Close();
}

// A run that writes takes the lock alone; dry runs and databases that could
// only be opened for reading share it. A second run fails at its open, and
// the lock goes with the close.
TEST(FileDatabaseTest, OneRunThatWritesAtATime) {
  enum class Kind { kWrites, kDryRun, kReadOnly };
  struct Case {
    const char* name;
    Kind first;
    Kind second;
    bool together;
  };
  const std::vector<Case> cases = {
      {"two that write", Kind::kWrites, Kind::kWrites, false},
      {"a dry run beside one that writes", Kind::kWrites, Kind::kDryRun, false},
      {"one that writes beside a dry run", Kind::kDryRun, Kind::kWrites, false},
      {"two dry runs", Kind::kDryRun, Kind::kDryRun, true},
      {"read only beside a dry run", Kind::kDryRun, Kind::kReadOnly, true},
      {"read only beside one that writes", Kind::kWrites, Kind::kReadOnly, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    TestClock clock;
    const std::string before = RandomRecords(2, 4);
    files.Put(kDbPath, before);
    auto open = [&](Kind kind, FileDatabase& db) {
      if (kind == Kind::kReadOnly) files.RefuseWriting(kDbPath);
      return FailureOf([&] {
        OpenRun(db, files, clock,
                kind == Kind::kDryRun ? DatabaseWrites::kDryRun : DatabaseWrites::kYes);
      });
    };
    FileDatabase first;
    FileDatabase second;
    ASSERT_EQ(open(c.first, first), "");
    EXPECT_EQ(files.Locks(kDbPath), 1);
    EXPECT_EQ(open(c.second, second),
              c.together ? "" : "ALLFILES.DAT is in use by another Tamrix run");
    EXPECT_EQ(files.Locks(kDbPath), c.together ? 2 : 1);
    EXPECT_EQ(files.Count(Op::kWrite, kDbPath), 0);
    second.Close();
    first.Close();
    EXPECT_EQ(files.Locks(kDbPath), 0);
    // Once the first is closed, the second kind of run goes.
    FileDatabase again;
    EXPECT_EQ(open(c.second, again), "");
    again.Close();
    EXPECT_EQ(files.OpenFiles(), 0);
    EXPECT_EQ(files.Get(kDbPath), before);
  }
}

// A lock refused is named by whose it was, in one line of at most 80
// columns; a lock that keeps no one out (a second open takes it as well) is
// refused where the run would write, and a dry run's or a read-only
// database's shared lock, which cannot be checked so, goes on. Nothing is
// written, and every open file is closed.
TEST(FileDatabaseTest, ALockRefusedOrNotKeptIsSaidAndNothingIsWritten) {
  using Holder = LockOutcome::Holder;
  enum class Kind { kWrites, kDryRun, kReadOnly };
  struct Case {
    const char* name;
    LockOutcome answer;
    Kind kind;
    std::string line;  // "" when the open goes on
  };
  const std::vector<Case> cases = {
      {"another program's, with its process",
       {Holder::kOtherProgram, 4194304},
       Kind::kWrites,
       "ALLFILES.DAT is locked by another program (process 4194304)"},
      {"another program's, no process told",
       {Holder::kOtherProgram},
       Kind::kDryRun,
       "ALLFILES.DAT is locked by another program"},
      {"gone when sought",
       {Holder::kGone},
       Kind::kWrites,
       "ALLFILES.DAT was locked a moment ago; nothing was changed"},
      {"a run's",
       {Holder::kTamrixRun},
       Kind::kReadOnly,
       "ALLFILES.DAT is in use by another Tamrix run"},
      {"not kept, a run that writes",
       {},
       Kind::kWrites,
       "ALLFILES.DAT: this file system does not keep locks"},
      {"not kept, a dry run", {}, Kind::kDryRun, ""},
      {"not kept, read only", {}, Kind::kReadOnly, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    TestClock clock;
    const std::string before = RandomRecords(2, 4);
    files.Put(kDbPath, before);
    if (c.kind == Kind::kReadOnly) files.RefuseWriting(kDbPath);
    files.AnswerLocks(c.answer);
    {
      FileDatabase db;
      EXPECT_EQ(FailureOf([&] {
                  OpenRun(db, files, clock,
                          c.kind == Kind::kDryRun ? DatabaseWrites::kDryRun : DatabaseWrites::kYes);
                }),
                c.line);
      EXPECT_EQ(db.RecordCount(), c.line.empty() ? 2u : 0u);
      EXPECT_LE(std::string("tamrix: ").size() + c.line.size(), 80u);
    }
    // A second open only where the exclusive lock was taken (an open that
    // falls back to reading only is two calls).
    EXPECT_EQ(files.Count(Op::kOpen, kDbPath),
              (c.kind == Kind::kReadOnly ? 2 : 1) + (c.kind == Kind::kWrites && c.answer.Taken()));
    EXPECT_EQ(files.OpenFiles(), 0);
    EXPECT_EQ(files.Count(Op::kWrite), 0);
    EXPECT_EQ(files.Get(kDbPath), before);
  }
}

// The close flushes the file to the disk once, and only when something was
// written; a failed flush is a failure of the run that names it.
TEST(FileDatabaseTest, TheCloseFlushesWhatWasWritten) {
  for (const int writes : {0, 1, 2}) {
    for (const bool fails : {false, true}) {
      SCOPED_TRACE(std::to_string(writes) + (fails ? " writes, flush fails" : " writes"));
      MemoryFileSystem files;
      TestClock clock;
      files.Put(kDbPath, RandomRecords(2, 8));
      if (fails) files.InjectFault(Op::kFlush, 1, MemoryFileSystem::kEIO);
      FileDatabase db;
      OpenRun(db, files, clock);
      FileRecord record;
      const std::string key = "ZIP";
      for (int n = 1; n <= writes; ++n) {
        record = db.Read(static_cast<std::uint64_t>(n));
        ASSERT_TRUE(WriteKeys(db, static_cast<std::uint64_t>(n), record, Keys({key})));
      }
      const bool flushes = writes > 0;
      EXPECT_EQ(
          FailureOf([&] { db.Close(); }),
          fails && flushes ? "ALLFILES.DAT: cannot flush " + kDbPath + ": Input/output error" : "");
      EXPECT_EQ(files.Count(Op::kFlush, kDbPath), flushes ? 1 : 0);
      // The flush comes after the last write, before the close.
      if (flushes && !fails) {
        const auto& log = files.Log();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2].op, Op::kFlush);
        EXPECT_EQ(log.back().op, Op::kClose);
      }
      EXPECT_EQ(files.OpenFiles(), 0);
    }
  }
}

TEST(FileDatabaseTest, FailuresCarryTheirCauseAndLeaveNothingOpen) {
  struct Case {
    const char* name;
    void (*setup)(MemoryFileSystem&);
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"a directory in its place", [](MemoryFileSystem& f) { f.PutDirectory(kDbPath); },
       "ALLFILES.DAT: cannot open " + kDbPath + ": not a regular file but a directory"},
      {"open error", [](MemoryFileSystem& f) { f.InjectFault(Op::kOpen, 1, "Input/output error"); },
       "ALLFILES.DAT: cannot open " + kDbPath + ": Input/output error"},
      {"read error", [](MemoryFileSystem& f) { f.InjectFault(Op::kRead, 1, "Input/output error"); },
       "ALLFILES.DAT: cannot read " + kDbPath + " at byte 0: Input/output error"},
      {"write error",
       [](MemoryFileSystem& f) { f.InjectFault(Op::kWrite, 1, "No space left on device"); },
       "ALLFILES.DAT: cannot write " + kDbPath + " at byte 145: No space left on device"},
      {"close error",
       [](MemoryFileSystem& f) { f.InjectFault(Op::kClose, 1, "Input/output error"); },
       "ALLFILES.DAT: cannot close " + kDbPath + ": Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    TestClock clock;
    files.Put(kDbPath, RandomRecords(2, 2));
    c.setup(files);
    FileDatabase db;
    EXPECT_EQ(FailureOf([&] {
                OpenRun(db, files, clock);
                FileRecord record;
                const std::string key = "ZIP";
                for (std::uint64_t n = 1; n <= db.RecordCount(); ++n) {
                  record = db.Read(n);
                  WriteKeys(db, n, record, Keys({key}));
                }
                db.Close();
              }),
              c.cause);
    db.Close();  // as the error exit does; nothing left to close after a failed close
    EXPECT_EQ(files.OpenFiles(), 0);
  }
}

}  // namespace
}  // namespace tamrix
