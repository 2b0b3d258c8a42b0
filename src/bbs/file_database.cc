#include "bbs/file_database.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/ascii_case.h"
#include "base/failure.h"

namespace tamrix {

namespace {

// The block read ahead is records one after the other, as in the file.
static_assert(sizeof(FileRecord) == kRecordSize);

std::uint64_t RecordOffset(std::uint64_t n) { return (n - 1) * kRecordSize; }

// Where the key slots of record n begin in the file.
std::uint64_t SlotsOffset(std::uint64_t n) { return RecordOffset(n) + KeySlotPosition(1) - 1; }

// The file holds record n whole, now.
bool HoldsRecord(File& file, std::uint64_t n) { return file.Length() >= RecordOffset(n + 1); }

// Why the run lock was not taken, by whose lock stood in its way.
Failure LockRefused(const LockOutcome& locked) {
  const std::string name = kFileDatabaseName;
  switch (locked.holder) {
    case LockOutcome::Holder::kOtherProgram:
      return Failure(
          name + " is locked by another program" +
          (locked.process == 0 ? "" : " (process " + std::to_string(locked.process) + ")"));
    case LockOutcome::Holder::kGone:
      return Failure(name + " was locked a moment ago; nothing was changed");
    default:
      return Failure(name + " is in use by another Tamrix run");
  }
}

}  // namespace

std::string FileDatabaseDir(std::string_view home_dir, std::string_view file_db_dir) {
  if (BeginsWithDrive(file_db_dir) || file_db_dir.starts_with('/')) return std::string(file_db_dir);
  if (file_db_dir.starts_with('\\')) {
    if (!file_db_dir.starts_with("\\\\") && BeginsWithDrive(home_dir)) {
      return std::string(home_dir.substr(0, 2)) + std::string(file_db_dir);
    }
    return std::string(file_db_dir);
  }
  return std::string(home_dir) + std::string(file_db_dir);
}

void FileDatabase::NoSuchRecord(std::uint64_t n) const {
  if (!file_) throw Failure(std::string(kFileDatabaseName) + ": the file database is not open");
  throw Failure(std::string(kFileDatabaseName) + ": record " + std::to_string(n) + " of " +
                host_path_ + " does not exist: the file holds " + std::to_string(record_count_) +
                " records");
}

std::string FileDatabase::ShorterThanAtTheStart(std::uint64_t n, const char* what) const {
  return std::string(kFileDatabaseName) + ": record " + std::to_string(n) + " of " + host_path_ +
         " " + what + ": the file is shorter than when the run began";
}

void FileDatabase::Open(FileSystem& files, const std::string& home_dir, const BbsConfig& config,
                        const Clock& clock, DatabaseWrites writes, IfMissing if_missing) {
  const std::string path = FileDatabaseDir(home_dir, config.file_db_dir) + kFileDatabaseName;
  const bool create = if_missing == IfMissing::kCreate;
  writes_ = writes;
  clock_ = &clock;
  ahead_first_ = 0;
  if (DryRun()) {
    file_ = files.Open(path, create ? OpenMode::kReadIfExists : OpenMode::kRead, kFileDatabaseName);
    missing_ = file_ == nullptr;
    if (missing_) {
      host_path_ = path;
      length_ = 0;
      record_count_ = 0;
      return;
    }
  } else {
    file_ = files.Open(path, create ? OpenMode::kReadWriteCreate : OpenMode::kReadWrite,
                       kFileDatabaseName, &created_);
  }
  host_path_ = file_->HostPath();
  const LockKind lock = DryRun() || file_->ReadOnly() ? LockKind::kShared : LockKind::kExclusive;
  if (const LockOutcome locked = file_->Lock(lock); !locked.Taken()) throw LockRefused(locked);
  if (lock == LockKind::kExclusive) {
    // A lock that a second open of the file takes as well keeps no one out:
    // a file system that passes locks on but does not keep them.
    std::unique_ptr<File> probe = files.Open(path, OpenMode::kReadWrite, kFileDatabaseName);
    const bool kept = !probe->Lock(LockKind::kExclusive).Taken();
    probe->Close();
    if (!kept)
      throw Failure(std::string(kFileDatabaseName) + ": this file system does not keep locks");
  }
  length_ = file_->Length();
  record_count_ = length_ / kRecordSize;
  if (record_count_ > 0) ahead_ = std::make_unique<FileRecord[]>(kReadAheadRecords);
}

const FileRecord& FileDatabase::Read(std::uint64_t n) {
  CheckRecordNumber(n);
  if (ahead_first_ == 0 || n < ahead_first_ || n - ahead_first_ >= ahead_asked_) {
    // Nothing is kept from the block before, whatever this read does.
    ahead_first_ = 0;
    // The time before the read: no byte of the block is older.
    ahead_read_at_ = clock_->NowMicros();
    const std::uint64_t asked = std::min(kReadAheadRecords, record_count_ - n + 1);
    const std::size_t got = file_->ReadAt(RecordOffset(n), ahead_.get(), asked * kRecordSize);
    ahead_first_ = n;
    ahead_asked_ = asked;
    ahead_whole_ = got / kRecordSize;
  }
  const std::uint64_t index = n - ahead_first_;
  if (index >= ahead_whole_) throw Failure(ShorterThanAtTheStart(n, "could not be read whole"));
  return ahead_[index];
}

void FileDatabase::WriteSlots(std::uint64_t n, const FileRecord& as_read, const KeySlots& slots) {
  CheckRecordNumber(n);
  if (DryRun()) return;
  // A file another program has cut short is not extended again: the check
  // leaves a window of the few microseconds before the write.
  if (!HoldsRecord(*file_, n)) {
    DropReadAhead();
    throw Failure(ShorterThanAtTheStart(n, "was not written"));
  }
  written_ = true;
  const std::uint8_t* old_slots = SlotsIn(as_read);
  try {
    file_->WriteAt(SlotsOffset(n), slots.data(), slots.size());
  } catch (const Failure&) {
    // What the file now holds at record n is not known. The block stays in
    // memory as read until the next read, `as_read` with it.
    DropReadAhead();
    // Any part of the slots may have gone out before the write failed, so
    // the slots as read are written back once. Should that fail as well,
    // the first failure is the cause, and the record differs from the old
    // one at most in its key slots.
    if (!file_->ReadOnly()) {
      try {
        if (HoldsRecord(*file_, n)) file_->WriteAt(SlotsOffset(n), old_slots, kAllKeySlotsBytes);
      } catch (const Failure&) {
      }
    }
    throw;
  }
  // A record read ahead is as the file holds it, so this one is too: only
  // its slots changed.
  if (ahead_first_ != 0 && n >= ahead_first_ && n - ahead_first_ < ahead_whole_) {
    std::memcpy(SlotsIn(ahead_[n - ahead_first_]), slots.data(), slots.size());
  }
}

void FileDatabase::Close() {
  if (!file_) return;
  std::unique_ptr<File> file = std::move(file_);
  if (std::exchange(written_, false)) file->Flush();
  file->Close();
}

}  // namespace tamrix
