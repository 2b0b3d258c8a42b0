/*
 * Builds key slot images and moves them in and out of a record's bytes; RenewedSlots works on a
 * copy, so the record itself stays as read.
 */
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

// Positions count from 1 and the array from 0: slot 2 is at position 157, so its image starts at
// index 156.
void PutKeySlot(FileRecord& record, int slot, const KeySlot& image) {
  std::memcpy(record.bytes.data() + KeySlotPosition(slot) - 1, image.data(), image.size());
}

KeySlots KeySlotsOf(const FileRecord& record) {
  KeySlots slots;
  std::memcpy(slots.data(), SlotsIn(record), slots.size());
  return slots;
}

KeySlots RenewedSlots(std::uint64_t n, const FileRecord& record, const NewKeys& keys) {
  if (keys.count < 0 || keys.count > kKeyCount) {
    throw Failure(std::string(kFileDatabaseName) + ": " + std::to_string(keys.count) +
                  " keys for the " + std::to_string(kKeyCount) + " key slots of record " +
                  std::to_string(n));
  }
  // The keys are views into the word list, not into the record.
  KeySlots slots = KeySlotsOf(record);
  // Key i from 0 goes to slot i + 1; with two keys, slots 3-6 keep the bytes copied above.
  for (int i = 0; i < keys.count; ++i) {
    EncodeKeySlotAt(keys.keys[i], slots.data() + i * kKeySlotBytes);
  }
  return slots;
}

}  // namespace tamrix
