// The file database, ALLFILES.DAT: a flat file of records (bbs/record.h),
// record 1 first, no header. Tamrix rewrites key slots of records in use and
// writes no other byte, so that a change another program makes to the rest
// of a record is never lost. Records are read ahead, many whole records with
// one read; a record whose key slots change gets one write of its 66 slot
// bytes (positions 146-211), once the file is found to still hold the whole
// record, and a record whose slots stay is not written at all. One Tamrix
// run at a time works on a database: each takes the run lock of its file
// (platform/files.h) at the open.

#ifndef TAMRIX_BBS_FILE_DATABASE_H_
#define TAMRIX_BBS_FILE_DATABASE_H_

#include <cstdint>
#include <memory>
#include <string>

#include "base/clock.h"
#include "bbs/bbs_config.h"
#include "bbs/record.h"
#include "platform/files.h"

namespace tamrix {

// Records read at once, ahead of the one asked for: 220 records, 65,340
// bytes.
inline constexpr std::uint64_t kReadAheadRecords = 220;

// A record read ahead is written back only this long after its block was
// read; later it is read again first (see FileDatabase::Aged).
inline constexpr std::uint64_t kReadAheadMicros = 100000;

// The DOS path of the directory that holds ALLFILES.DAT, from the database
// directory as MAKEWILD.DAT names it and the home directory (which ends in a
// backslash):
//   - with a drive letter (C:\WC\FILEDB\ or C:REL\): as it stands;
//   - beginning with one backslash (\WC\FILEDB\): on the home directory's
//     drive when the home directory begins with a drive letter, else as it
//     stands (a host path);
//   - beginning with "/" (a host path) or with two backslashes: as it stands;
//   - empty or relative (FILEDB\): inside the home directory, never the
//     working directory.
std::string FileDatabaseDir(std::string_view home_dir, std::string_view file_db_dir);

// Whether a run writes the database (a dry run only reads it), and what
// becomes of a missing one.
enum class DatabaseWrites { kYes, kDryRun };
enum class IfMissing { kCreate, kFail };

// ALLFILES.DAT, open from Open to Close. A database destroyed while open
// (a failure unwinding) is closed without the flush.
class FileDatabase {
 public:
  // Opens FileDatabaseDir(home_dir, file_db_dir) + "ALLFILES.DAT" for
  // reading and writing (reading only where writing is refused), or for
  // reading only in a dry run, and takes its length and record count. A
  // missing file is a failure, or with kCreate created empty; a dry run
  // creates nothing and has a database of no records, Missing() set.
  // `clock` tells the age of what was read ahead and must outlive the
  // database.
  //
  // The run lock is taken before the length: exclusive for writing, shared
  // in a dry run and where writing was refused, so that dry runs go
  // together and a run that writes goes alone. Where it is refused the open
  // fails with whose lock was in the way: "ALLFILES.DAT is in use by another
  // Tamrix run", "... is locked by another program (process N)", or "... was
  // locked a moment ago; nothing was changed" when that lock had gone. An
  // exclusive lock is then tried from a second open of the file, which must
  // be refused; where it is not, the open fails with "ALLFILES.DAT: this
  // file system does not keep locks". The lock covers no byte of data: the
  // BBS's own reads and writes never meet it.
  void Open(FileSystem& files, const std::string& home_dir, const BbsConfig& config,
            const Clock& clock, DatabaseWrites writes, IfMissing if_missing);

  // Record n (1..record_count), as the file held it: from the records read
  // ahead when it is among them, else with a new block of up to
  // kReadAheadRecords records from record n (never past record_count). The
  // record stays in place until the next Read, DropReadAhead or Close. A
  // record that cannot be read whole (the file was shortened under the run)
  // throws Failure; so does any later record of the same block, without
  // another read. Reads the clock only for a new block.
  const FileRecord& Read(std::uint64_t n);

  // Whether the records read ahead were read more than kReadAheadMicros ago;
  // if so they are dropped. Asked before a record read is written, so that
  // none is written back more than about that long after it was read.
  bool Aged() {
    if (clock_->NowMicros() - ahead_read_at_ <= kReadAheadMicros) return false;
    DropReadAhead();
    return true;
  }

  // Forgets the records read ahead: the next record is read from the file
  // afresh (after a pause, in which other programs may have changed it).
  void DropReadAhead() { ahead_first_ = 0; }

  // Writes `slots`, which differ from those of `as_read`, record n as read,
  // into the key slots of record n (not in a dry run): the 66 slot bytes
  // alone, nothing else of the record. Just before the write the file's
  // length is asked: a file that no longer holds record n whole (another
  // program shortened it) is not written, and the failure says the file is
  // shorter than when the run began. When the write fails, the slots of
  // `as_read` are written once (where the file still holds the record)
  // before the failure goes on, since part of the new ones may have gone
  // out. Once written, record n read ahead holds the new slots.
  void WriteSlots(std::uint64_t n, const FileRecord& as_read, const KeySlots& slots);

  // Closes the file, first flushing it to the disk when a record was
  // written, so that what the report counts survives a power cut; a failure
  // to flush or to close throws Failure. Safe when not open. What the
  // accessors tell stays for the closing lines.
  void Close();

  std::uint64_t Length() const { return length_; }             // bytes, when opened
  std::uint64_t RecordCount() const { return record_count_; }  // length / kRecordSize
  bool DryRun() const { return writes_ == DatabaseWrites::kDryRun; }
  bool Created() const { return created_; }  // the file was missing and has been created
  bool Missing() const { return missing_; }  // dry run: there is no such file
  const std::string& HostPath() const { return host_path_; }
  // The file's permission bits as it was opened; 0 when there is no file.
  std::uint32_t Permissions() const { return file_ ? file_->Permissions() : 0; }

 private:
  // Throws Failure unless the database is open and holds record n.
  void CheckRecordNumber(std::uint64_t n) const {
    if (!file_ || n == 0 || n > record_count_) NoSuchRecord(n);
  }
  [[noreturn]] void NoSuchRecord(std::uint64_t n) const;
  std::string ShorterThanAtTheStart(std::uint64_t n, const char* what) const;

  std::unique_ptr<File> file_;
  const Clock* clock_ = nullptr;
  DatabaseWrites writes_ = DatabaseWrites::kYes;
  std::uint64_t length_ = 0;
  std::uint64_t record_count_ = 0;
  bool created_ = false;
  bool missing_ = false;
  bool written_ = false;  // a record was written: the close flushes
  std::string host_path_;
  // The records read ahead: `whole` records from record `first` (0: none)
  // as the file held them when the block was read, at `read_at` by the
  // clock. The block asked for `asked` records; fewer whole ones came when
  // the file ended sooner than its length said.
  std::unique_ptr<FileRecord[]> ahead_;  // room for kReadAheadRecords records
  std::uint64_t ahead_first_ = 0;
  std::uint64_t ahead_asked_ = 0;
  std::uint64_t ahead_whole_ = 0;
  std::uint64_t ahead_read_at_ = 0;
};

}  // namespace tamrix

#endif  // TAMRIX_BBS_FILE_DATABASE_H_
