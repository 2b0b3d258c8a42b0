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
#include <functional>
#include <memory>
#include <string>

#include "bbs/bbs_config.h"
#include "bbs/record.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace tamrix {

// Records read at once, ahead of the one asked for: 220 records, 65,340
// bytes.
inline constexpr std::uint64_t kReadAheadRecords = 220;

// A record read ahead is taken from memory only this long after its block
// was read; later it is read again, so that no record is written back more
// than about this long after it was read.
inline constexpr std::uint64_t kReadAheadMicros = 100000;

// The records read ahead: `whole` records from record `first` (0: none) as
// the file held them when the block was read, at `read_at` by the clock.
// The block asked for `asked` records; fewer whole ones came when the file
// ended sooner than its length said.
struct ReadAhead {
  std::unique_ptr<std::uint8_t[]> bytes;  // room for kReadAheadRecords records
  std::uint64_t first = 0;
  std::uint64_t asked = 0;
  std::uint64_t whole = 0;
  std::uint64_t read_at = 0;
};

struct FileDatabase {
  std::unique_ptr<File> file;
  const Clock* clock = nullptr;    // the age of what was read ahead
  std::uint64_t length = 0;        // bytes, when opened
  std::uint64_t record_count = 0;  // whole records: length / kRecordSize
  bool created = false;            // the file was missing and has been created
  bool dry_run = false;            // read only; WriteKeys writes nothing
  bool missing = false;            // dry run: there is no such file
  bool written = false;            // a record was written: the close flushes
  std::string host_path;           // for notices
  ReadAhead ahead;
};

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

// Opens FileDatabaseDir(home_dir, file_db_dir) + "ALLFILES.DAT" for reading
// and writing (reading only where writing is refused), creating a missing
// file empty, and takes its length and record_count. A dry run opens it for
// reading only and creates nothing: a missing file gives a database of no
// records with `missing` set. Without `create_missing` a missing file is a
// failure, in a dry run too. `clock` tells the age of what was read ahead;
// it must outlive the database.
//
// The file is locked against other Tamrix runs before its length is taken:
// exclusively for writing, shared in a dry run and where writing was
// refused, so that dry runs go together and a run that writes goes alone.
// Where another run holds the lock the open fails with "ALLFILES.DAT is in
// use by another Tamrix run". The lock is advisory and covers no byte of
// data: the BBS's own reads and writes never meet it.
void OpenFileDatabase(FileSystem& files, const std::string& home_dir, const BbsConfig& config,
                      const Clock& clock, FileDatabase& db, bool dry_run = false,
                      bool create_missing = true);

// Reads record n (1..record_count) into `record`: from the records read
// ahead when it is among them and their block was read at most
// kReadAheadMicros ago, else with a new block of up to kReadAheadRecords
// records from record n (never past record_count). A record that cannot be
// read whole (the file was shortened under the run) throws Failure and
// leaves `record` as it was; so does any later record of the same block,
// without another read.
void ReadRecord(FileDatabase& db, std::uint64_t n, FileRecord& record);

// Forgets the records read ahead: the next record is read from the file
// afresh (after a pause, in which other programs may have changed it).
void DropReadAhead(FileDatabase& db);

// Called by WriteSlots and WriteKeys when the key slots of record n change,
// before the record is written: with the record as it is about to be
// written and the slots as read. A failure it throws ends the write before
// anything goes out.
using BeforeWrite =
    std::function<void(std::uint64_t n, const FileRecord& renewed, const KeySlots& as_read)>;

// Puts `slots` into the key slots of `record`, record n as read, and, when
// they differ from those read, writes them into record n (not in a dry
// run): the 66 slot bytes alone, nothing else of the record. A record whose
// slots stay is not written. Returns whether the key slots differ;
// `before`, when given, is called first if they do. Just before the write
// the file's length is asked: a file that no longer holds record n whole
// (another program shortened it) is not written, and the failure says the
// file is shorter than when the run began. When the write fails, the slots
// as read are put back into `record` and written once (where the file
// still holds the record) before the failure goes on, since part of the new
// ones may have gone out.
bool WriteSlots(FileDatabase& db, std::uint64_t n, FileRecord& record, const KeySlots& slots,
                const BeforeWrite& before = {});

// WriteSlots with key i in slot i (i = 1..keys.count); slots above
// keys.count keep their bytes, and with no key nothing changes and nothing
// is written.
bool WriteKeys(FileDatabase& db, std::uint64_t n, FileRecord& record, const NewKeys& keys,
               const BeforeWrite& before = {});

// Closes the file; when a record was written, it is first flushed to the
// disk, so that what the report counts survives a power cut. A failure to
// flush or to close throws Failure. Safe when not open.
// length, record_count, created and host_path stay for the closing lines.
void CloseFileDatabase(FileDatabase& db);

}  // namespace tamrix

#endif  // TAMRIX_BBS_FILE_DATABASE_H_
