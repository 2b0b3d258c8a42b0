#include "bbs/file_database.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "base/failure.h"

namespace tamrix {

namespace {

File& OpenFile(const FileDatabase& db) {
  if (!db.file) throw Failure(std::string(kFileDatabaseName) + ": the file database is not open");
  return *db.file;
}

// The record exists in the file as it was opened.
void CheckRecordNumber(const FileDatabase& db, std::uint64_t n) {
  if (n == 0 || n > db.record_count) {
    throw Failure(std::string(kFileDatabaseName) + ": record " + std::to_string(n) + " of " +
                  db.host_path + " does not exist: the file holds " +
                  std::to_string(db.record_count) + " records");
  }
}

std::uint64_t RecordOffset(std::uint64_t n) { return (n - 1) * kRecordSize; }

// Where the key slots of record n begin in the file.
std::uint64_t SlotsOffset(std::uint64_t n) { return RecordOffset(n) + KeySlotPosition(1) - 1; }

// The file holds record n whole, now.
bool HoldsRecord(File& file, std::uint64_t n) { return file.Length() >= RecordOffset(n + 1); }

std::string ShorterThanAtTheStart(const FileDatabase& db, std::uint64_t n, const char* what) {
  return std::string(kFileDatabaseName) + ": record " + std::to_string(n) + " of " + db.host_path +
         " " + what + ": the file is shorter than when the run began";
}

bool BeginsWithDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' &&
         ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

}  // namespace

std::string FileDatabaseDir(std::string_view home_dir, std::string_view file_db_dir) {
  if (BeginsWithDrive(file_db_dir)) return std::string(file_db_dir);
  if (!file_db_dir.empty() && file_db_dir[0] == '/') return std::string(file_db_dir);
  if (!file_db_dir.empty() && file_db_dir[0] == '\\') {
    const bool single = file_db_dir.size() < 2 || file_db_dir[1] != '\\';
    if (single && BeginsWithDrive(home_dir)) {
      return std::string(home_dir.substr(0, 2)) + std::string(file_db_dir);
    }
    return std::string(file_db_dir);
  }
  return std::string(home_dir) + std::string(file_db_dir);
}

void OpenFileDatabase(FileSystem& files, const std::string& home_dir, const BbsConfig& config,
                      const Clock& clock, FileDatabase& db, bool dry_run, bool create_missing) {
  const std::string path = FileDatabaseDir(home_dir, config.file_db_dir) + kFileDatabaseName;
  db.dry_run = dry_run;
  db.clock = &clock;
  db.ahead = ReadAhead{};
  if (dry_run) {
    db.file = files.Open(path, create_missing ? OpenMode::kReadIfExists : OpenMode::kRead,
                         kFileDatabaseName);
    db.missing = db.file == nullptr;
    if (db.missing) {
      db.host_path = path;
      db.length = 0;
      db.record_count = 0;
      return;
    }
  } else {
    bool created = false;
    db.file = files.Open(path, create_missing ? OpenMode::kReadWriteCreate : OpenMode::kReadWrite,
                         kFileDatabaseName, &created);
    db.created = created;
  }
  db.host_path = db.file->HostPath();
  const LockKind lock = dry_run || db.file->ReadOnly() ? LockKind::kShared : LockKind::kExclusive;
  if (!db.file->Lock(lock)) {
    throw Failure(std::string(kFileDatabaseName) + " is in use by another Tamrix run");
  }
  db.length = db.file->Length();
  db.record_count = db.length / kRecordSize;
  if (db.record_count > 0) {
    db.ahead.bytes = std::make_unique<std::uint8_t[]>(kReadAheadRecords * kRecordSize);
  }
}

void ReadRecord(FileDatabase& db, std::uint64_t n, FileRecord& record) {
  File& file = OpenFile(db);
  CheckRecordNumber(db, n);
  ReadAhead& ahead = db.ahead;
  const std::uint64_t now = db.clock->NowMicros();
  if (ahead.first == 0 || n < ahead.first || n - ahead.first >= ahead.asked ||
      now - ahead.read_at > kReadAheadMicros) {
    // Nothing is kept from the block before, whatever this read does.
    ahead.first = 0;
    const std::uint64_t asked = std::min(kReadAheadRecords, db.record_count - n + 1);
    const std::size_t got = file.ReadAt(RecordOffset(n), ahead.bytes.get(), asked * kRecordSize);
    ahead.first = n;
    ahead.asked = asked;
    ahead.whole = got / kRecordSize;
    // The time before the read: no byte of the block is older.
    ahead.read_at = now;
  }
  const std::uint64_t index = n - ahead.first;
  if (index >= ahead.whole) throw Failure(ShorterThanAtTheStart(db, n, "could not be read whole"));
  std::memcpy(record.bytes.data(), ahead.bytes.get() + index * kRecordSize, kRecordSize);
}

void DropReadAhead(FileDatabase& db) { db.ahead.first = 0; }

bool WriteSlots(FileDatabase& db, std::uint64_t n, FileRecord& record, const KeySlots& slots,
                const BeforeWrite& before) {
  File& file = OpenFile(db);
  CheckRecordNumber(db, n);
  // Slots that stay cost no copy; changed ones as read are kept, to be put
  // back.
  if (std::memcmp(record.bytes.data() + KeySlotPosition(1) - 1, slots.data(), slots.size()) == 0) {
    return false;
  }
  const KeySlots as_read = KeySlotsOf(record);
  PutKeySlots(record, slots);
  if (before) {
    try {
      before(n, record, as_read);
    } catch (...) {
      PutKeySlots(record, as_read);  // nothing was written
      throw;
    }
  }
  if (db.dry_run) return true;
  // A file another program has cut short is not extended again: the check
  // leaves a window of the few microseconds before the write.
  if (!HoldsRecord(file, n)) {
    DropReadAhead(db);
    PutKeySlots(record, as_read);
    throw Failure(ShorterThanAtTheStart(db, n, "was not written"));
  }
  db.written = true;
  try {
    file.WriteAt(SlotsOffset(n), slots.data(), slots.size());
  } catch (const Failure&) {
    // What the file now holds at record n is not known.
    DropReadAhead(db);
    // Any part of the slots may have gone out before the write failed, so
    // the slots as read are written back once. Should that fail as well,
    // the first failure is the cause, and the record differs from the old
    // one at most in its key slots.
    PutKeySlots(record, as_read);
    if (!file.ReadOnly()) {
      try {
        if (HoldsRecord(file, n)) file.WriteAt(SlotsOffset(n), as_read.data(), as_read.size());
      } catch (const Failure&) {
      }
    }
    throw;
  }
  // A record read ahead is as the file holds it, so this one is too: only
  // its slots changed.
  if (ReadAhead& ahead = db.ahead;
      ahead.first != 0 && n >= ahead.first && n - ahead.first < ahead.whole) {
    std::memcpy(ahead.bytes.get() + (n - ahead.first) * kRecordSize + KeySlotPosition(1) - 1,
                slots.data(), slots.size());
  }
  return true;
}

bool WriteKeys(FileDatabase& db, std::uint64_t n, FileRecord& record, const NewKeys& keys,
               const BeforeWrite& before) {
  if (keys.count < 0 || keys.count > kKeySlots) {
    throw Failure(std::string(kFileDatabaseName) + ": " + std::to_string(keys.count) +
                  " keys for the " + std::to_string(kKeySlots) + " key slots of record " +
                  std::to_string(n));
  }
  // The keys are views into the word list, not into the record.
  KeySlots slots = KeySlotsOf(record);
  for (int i = 0; i < keys.count; ++i) {
    EncodeKeySlotAt(keys.keys[i], slots.data() + i * kKeySlotSize);
  }
  return WriteSlots(db, n, record, slots, before);
}

void CloseFileDatabase(FileDatabase& db) {
  if (!db.file) return;
  std::unique_ptr<File> file = std::move(db.file);
  if (std::exchange(db.written, false)) file->Flush();
  file->Close();
}

}  // namespace tamrix
