// The file database, ALLFILES.DAT: a flat file of 297-byte records, record 1
// first, no header. In a record (positions from 1):
//   1        status byte; 0 = in use (processed), anything else = left alone
//   9        file name      (length byte, then the text)
//   49       uploader name  (length byte, then the text)
//   75       description    (length byte, then the text)
//   146-211  six 11-byte key slots at 135 + 11 * slot: a length byte 1-10,
//            the key, spaces to fill
// Tamrix rewrites key slots of records in use and carries every other byte
// through unchanged. Each record is read with one read of 297 bytes and
// written back with one write of 297 bytes at its own offset.

#ifndef TAMRIX_BBS_FILE_DATABASE_H_
#define TAMRIX_BBS_FILE_DATABASE_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "bbs/bbs_config.h"
#include "platform/files.h"

namespace tamrix {

constexpr int kRecordSize = 297;
constexpr int kKeySlotSize = 11;
constexpr int kKeySlots = 6;
constexpr int kKeyLength = 10;

using FileRecord = std::array<std::uint8_t, kRecordSize>;
using KeySlot = std::array<std::uint8_t, kKeySlotSize>;

// The keys chosen for one record, in slot order: 0 to 6 texts of 1 to 10
// characters. The views point into the caller's WordList.
struct NewKeys {
  int count = 0;
  std::array<std::string_view, kKeySlots> keys;
};

inline constexpr const char* kFileDatabaseName = "ALLFILES.DAT";

struct FileDatabase {
  std::unique_ptr<File> file;
  std::uint64_t length = 0;       // bytes, when opened
  std::uint64_t RecordCount = 0;  // whole records: length / 297
  FileRecord buffer{};            // the record read last
  bool created = false;           // the file was missing and has been created
  bool dry_run = false;           // read only; WriteKeys writes nothing
  bool missing = false;           // dry run: there is no such file
  std::string host_path;          // for notices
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

// Opens FileDatabaseDir(home_dir, FileDbDir) + "ALLFILES.DAT" for reading
// and writing (reading only where writing is refused), creating a missing
// file empty, and takes its length and RecordCount. A dry run opens it for
// reading only and creates nothing: a missing file gives a database of no
// records with `missing` set.
void OpenFileDatabase(FileSystem& files, const std::string& home_dir, const BbsConfig& config,
                      FileDatabase& db, bool dry_run = false);

// Reads record n (1..RecordCount) into the buffer. A record that cannot be
// read whole (the file was shortened under the run) throws Failure.
void ReadRecord(FileDatabase& db, std::uint64_t n);

// The status byte of the buffer is 0.
bool IsRecordInUse(const FileDatabase& db);

// The length-prefixed text at `position` (1-297) of the buffer, cut at the
// record's last byte.
std::string_view ReadTextField(const FileDatabase& db, int position);

// Position (from 1) of the first byte of key slot 1-6.
constexpr int KeySlotPosition(int slot) { return 135 + kKeySlotSize * slot; }

// The slot image of a key of 1-10 characters: its length, then the key
// padded with spaces to 10.
KeySlot EncodeKeySlot(std::string_view key);

// Puts key i into slot i (i = 1..keys.count) of a copy of the buffer, makes
// the copy the buffer and writes it as record n (not in a dry run). Slots
// above keys.count keep their bytes; with no key the record is written back
// as read. When the write fails, the record as read is written back once
// before the failure goes on, since part of the new one may have gone out.
void WriteKeys(FileDatabase& db, std::uint64_t n, const NewKeys& keys);

// Closes the file (a failure to close throws Failure). Safe when not open.
// length, RecordCount, created and host_path stay for the closing lines.
void CloseFileDatabase(FileDatabase& db);

}  // namespace tamrix

#endif  // TAMRIX_BBS_FILE_DATABASE_H_
