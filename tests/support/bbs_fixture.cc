#include "support/bbs_fixture.h"

#include <algorithm>
#include <cstring>

namespace tamrix {

KeySlot EncodeKeySlot(std::string_view key) {
  KeySlot slot;
  EncodeKeySlotAt(key, slot.data());
  return slot;
}

void PutKeySlot(FileRecord& record, int slot, const KeySlot& image) {
  std::memcpy(record.bytes.data() + KeySlotPosition(slot) - 1, image.data(), image.size());
}
namespace {

// Writes the length byte at `position`, counted from 1, and the text behind it: "Dana" at 7 puts 4
// in index 6 and the letters in 7 to 10. Nothing stops a long text at its field's end.
template <typename Bytes>
void Put(Bytes& bytes, std::size_t position, const std::string& text) {
  bytes[position - 1] = static_cast<typename Bytes::value_type>(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes[position + i] = static_cast<typename Bytes::value_type>(text[i]);
  }
}

}  // namespace

std::string ConfigBytes(const ConfigFields& fields) {
  std::string bytes(1100, '\0');
  // The order matters: a later put overwrites what an earlier, overlong text spilled into its
  // field.
  Put(bytes, kBbsVersionPosition, fields.bbs_version);
  Put(bytes, kSysopFirstNamePosition, fields.sysop_first_name);
  Put(bytes, kSysopLastNamePosition, fields.sysop_last_name);
  Put(bytes, kRunningSincePosition, fields.running_since);
  Put(bytes, kBbsNamePosition, fields.bbs_name);
  Put(bytes, kFileDbDirPosition, fields.file_db_dir);
  Put(bytes, kField1020Position, fields.field1020);
  return bytes;
}

FileRecord MakeRecord(const RecordFields& fields) {
  FileRecord record;
  // Filler goes first, so the bytes behind a short text keep it.
  record.bytes.fill(fields.filler);
  record.bytes[kStatusPosition - 1] = fields.status;
  Put(record.bytes, kFileNamePosition, fields.name);
  Put(record.bytes, kUploaderPosition, fields.uploader);
  Put(record.bytes, kDescriptionPosition, fields.description);
  for (int slot = 1; slot <= kKeyCount; ++slot) {
    if (static_cast<std::size_t>(slot) <= fields.old_keys.size()) {
      PutKeySlot(record, slot, EncodeKeySlot(fields.old_keys[slot - 1]));
    } else {
      // An unused slot gets only a zero first byte; its other bytes keep the filler.
      record.bytes[KeySlotPosition(slot) - 1] = 0;
    }
  }
  return record;
}

std::string RecordBytes(const RecordFields& fields) {
  FileRecord record = MakeRecord(fields);
  return std::string(record.bytes.begin(), record.bytes.end());
}

std::string DatabaseBytes(const std::vector<RecordFields>& records) {
  std::string bytes;
  for (const RecordFields& fields : records) bytes += RecordBytes(fields);
  return bytes;
}

std::string RecordAt(const std::string& database, int n) {
  return database.substr(static_cast<std::size_t>(n - 1) * kRecordSize, kRecordSize);
}

FileRecord RecordOf(std::string_view bytes) {
  FileRecord record{};
  std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), kRecordSize),
              record.bytes.begin());
  return record;
}

}  // namespace tamrix
