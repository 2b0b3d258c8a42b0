// The change list: what a renewal changes, record by record, so that it can
// be looked over and undone. A CSV file (bbs/csv.h) in UTF-8 without a
// byte-order mark: a header row, then one row for each record whose key
// slots the run changes, written before the record itself. Its columns:
//   record       the record's number in the file, from 1
//   name         the file name
//   description  the description
//   old_keys     the keys of slots 1-6 as read, separated by single spaces,
//                empty slots left out
//   new_keys     the same, as written
//   old_slots    the 66 bytes of slots 1-6 as read, as 132 hexadecimal digits
//                (written in lower case; either case is read)
//   new_slots    the same, as written
// Text fields show each byte of the record as its code page 437 glyph
// (1-31 as the graphic symbols, 0 and 255 as blanks). A text cell (the name
// too) that begins with =, +, - or @ gets a leading apostrophe, so that a
// spreadsheet shows it as text and never evaluates it. A key is the slot's
// text field as the old-keys line of the panel shows it: an empty slot is
// one whose length byte is 0.

#ifndef TAMRIX_RUN_CHANGE_LIST_H_
#define TAMRIX_RUN_CHANGE_LIST_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "bbs/csv.h"
#include "bbs/record.h"
#include "platform/files.h"

namespace tamrix {

// The change list as failures name it.
inline constexpr const char* kChangeListSubject = "change list";

inline constexpr std::array<std::string_view, 7> kChangeListColumns = {
    "record", "name", "description", "old_keys", "new_keys", "old_slots", "new_slots"};

// The digits of the slots column: two for each of the 66 bytes.
inline constexpr std::size_t kSlotsHexDigits = 2 * kAllKeySlotsBytes;

// The text a name or description has in the list.
std::string ListText(std::string_view bytes);

// The slots from 132 hexadecimal digits (either case); false when `text` is
// not 132 hexadecimal digits.
bool ParseSlotsHex(std::string_view text, KeySlots& slots);

// Appends the row of record n, `as_read`, renewed with `new_slots`, to
// `text`.
void AppendChangeRow(std::uint64_t n, const FileRecord& as_read, const KeySlots& new_slots,
                     std::string& text);

// A change list being written. Each row goes to the system with one write
// before the call returns; nothing is held back.
class ChangeListWriter {
 public:
  explicit ChangeListWriter(std::unique_ptr<File> file);

  // Gives the list the read and write permission bits of `database_bits`
  // (a database's Permissions()), less the umask: once the database is
  // open, before the header. A failure throws Failure.
  void SharePermissions(std::uint32_t database_bits);
  // The header row, at the start of the pass.
  void WriteHeader();
  // The row of record n, `as_read`, renewed with `new_slots`: written before
  // the record. A failed write throws Failure.
  void WriteRow(std::uint64_t n, const FileRecord& as_read, const KeySlots& new_slots);
  // Closes the list, first flushing it to the disk once anything was
  // written; a failure to flush or to close throws Failure. A second call
  // does nothing.
  void Close();
  // Closes the list and deletes it, but only while it holds nothing: the
  // list of a run that ended before its pass.
  void Remove(FileSystem& files);
  // The file the list is, and the path it was created by.
  FileIdentity Identity() const { return file_->Identity(); }
  const std::string& HostPath() const { return file_->HostPath(); }

 private:
  std::unique_ptr<File> file_;
  std::uint64_t length_ = 0;
  bool closed_ = false;
  std::string text_;  // the row being written, kept so that its storage is reused
};

// Creates the list at `host_path`, which must not exist yet. Null when it
// cannot be created, with the cause in `cause`.
std::unique_ptr<ChangeListWriter> CreateChangeList(FileSystem& files, std::string_view host_path,
                                                   std::string& cause);

// One row of a change list, as the restore needs it.
struct ChangeListRow {
  std::uint64_t line = 0;  // the line it begins on, from 1
  // The last row, cut short: it has no line end, holds none inside a quoted
  // field, and its text is the beginning of a sound row. That is what a write
  // stopped part of the way leaves, and its record was never written; the
  // row is left out, and its other fields are not to be used.
  bool incomplete = false;
  std::uint64_t record = 0;
  std::string_view name;  // as list text; good until the reader's next Next
  KeySlots old_slots{};
  KeySlots new_slots{};
};

// Reads a change list row by row, checking each: the header first (a list
// of no bytes at all, as a run stopped before its pass leaves it, holds no
// row and needs none), then the data rows. A leading byte-order mark is
// passed over, and so are empty lines.
class ChangeListReader {
 public:
  // Reads the first `length` bytes of `file`, and no byte past them; the
  // file must outlive the reader.
  ChangeListReader(File& file, std::uint64_t length);

  // Reads the next data row into `row`; false at the end of the list. When
  // `error` is not empty on return, the row on line `row.line` is malformed
  // (the header included) and the other fields of `row` are not to be used.
  bool Next(ChangeListRow& row, std::string& error);

 private:
  // Why the row read (the header when `header`) is malformed; empty when it
  // is sound, and then a data row's fields are in `row`.
  std::string Check(bool header, ChangeListRow& row) const;

  File& file_;
  std::uint64_t offset_ = 0;
  std::uint64_t length_;
  CsvReader csv_;
  CsvRow raw_;
  bool header_read_ = false;
};

}  // namespace tamrix

#endif  // TAMRIX_RUN_CHANGE_LIST_H_
