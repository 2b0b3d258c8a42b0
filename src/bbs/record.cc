#include "bbs/record.h"

#include <cstring>
#include <string>

#include "base/failure.h"

namespace tamrix {

void TextFieldOutside(int position) {
  throw Failure(std::string(kFileDatabaseName) + ": text field position " +
                std::to_string(position) + " lies outside the record");
}

KeySlot EncodeKeySlot(std::string_view key) {
  KeySlot slot;
  EncodeKeySlotAt(key, slot.data());
  return slot;
}

void PutKeySlot(FileRecord& record, int slot, const KeySlot& image) {
  std::memcpy(record.bytes.data() + KeySlotPosition(slot) - 1, image.data(), image.size());
}

KeySlots KeySlotsOf(const FileRecord& record) {
  KeySlots slots;
  std::memcpy(slots.data(), record.bytes.data() + KeySlotPosition(1) - 1, slots.size());
  return slots;
}

void PutKeySlots(FileRecord& record, const KeySlots& slots) {
  std::memcpy(record.bytes.data() + KeySlotPosition(1) - 1, slots.data(), slots.size());
}

}  // namespace tamrix
