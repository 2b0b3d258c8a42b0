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

std::string ConfigBytes(const ConfigSpec& spec) {
  std::string bytes(1100, '\0');
  Put(bytes, 1, spec.BbsVersion);
  Put(bytes, 7, spec.SysopFirstName);
  Put(bytes, 23, spec.SysopLastName);
  Put(bytes, 39, spec.RunningSince);
  Put(bytes, 65, spec.BbsName);
  Put(bytes, 96, spec.FileDbDir);
  Put(bytes, 1020, spec.Field1020);
  return bytes;
}

FileRecord MakeRecord(const RecordSpec& spec) {
  FileRecord record;
  record.fill(spec.filler);
  record[0] = spec.status;
  Put(record, 9, spec.name);
  Put(record, 49, spec.uploader);
  Put(record, 75, spec.description);
  for (int slot = 1; slot <= kKeySlots; ++slot) {
    std::size_t at = static_cast<std::size_t>(KeySlotPosition(slot)) - 1;
    if (static_cast<std::size_t>(slot) <= spec.old_keys.size()) {
      KeySlot image = EncodeKeySlot(spec.old_keys[slot - 1]);
      for (int i = 0; i < kKeySlotSize; ++i) record[at + i] = image[i];
    } else {
      record[at] = 0;
    }
  }
  return record;
}

std::string RecordBytes(const RecordSpec& spec) {
  FileRecord record = MakeRecord(spec);
  return std::string(record.begin(), record.end());
}

std::string DatabaseBytes(const std::vector<RecordSpec>& records) {
  std::string bytes;
  for (const RecordSpec& spec : records) bytes += RecordBytes(spec);
  return bytes;
}

}  // namespace tamrix
