#include "bbs/record.h"

#include <cstring>

namespace tamrix {

KeySlots KeySlotsOf(const FileRecord& record) {
  KeySlots slots;
  std::memcpy(slots.data(), SlotsIn(record), slots.size());
  return slots;
}

KeySlots RenewedSlots(const FileRecord& record, const NewKeys& keys) {
  // The keys are views into the word list, not into the record.
  KeySlots slots = KeySlotsOf(record);
  for (int i = 0; i < keys.count; ++i) {
    EncodeKeySlotAt(keys.keys[i], slots.data() + i * kKeySlotBytes);
  }
  return slots;
}

}  // namespace tamrix
