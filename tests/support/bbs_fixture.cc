#include "support/bbs_fixture.h"

namespace tamrix {
namespace {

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
  Put(bytes, 1, fields.BbsVersion);
  Put(bytes, 7, fields.SysopFirstName);
  Put(bytes, 23, fields.SysopLastName);
  Put(bytes, 39, fields.RunningSince);
  Put(bytes, 65, fields.BbsName);
  Put(bytes, 96, fields.FileDbDir);
  Put(bytes, 1020, fields.Field1020);
  return bytes;
}

FileRecord MakeRecord(const RecordFields& fields) {
  FileRecord record;
  record.fill(fields.filler);
  record[0] = fields.status;
  Put(record, 9, fields.name);
  Put(record, 49, fields.uploader);
  Put(record, 75, fields.description);
  for (int slot = 1; slot <= kKeySlots; ++slot) {
    std::size_t at = static_cast<std::size_t>(KeySlotPosition(slot)) - 1;
    if (static_cast<std::size_t>(slot) <= fields.old_keys.size()) {
      KeySlot image = EncodeKeySlot(fields.old_keys[slot - 1]);
      for (int i = 0; i < kKeySlotSize; ++i) record[at + i] = image[i];
    } else {
      record[at] = 0;
    }
  }
  return record;
}

std::string RecordBytes(const RecordFields& fields) {
  FileRecord record = MakeRecord(fields);
  return std::string(record.begin(), record.end());
}

std::string DatabaseBytes(const std::vector<RecordFields>& records) {
  std::string bytes;
  for (const RecordFields& fields : records) bytes += RecordBytes(fields);
  return bytes;
}

}  // namespace tamrix
