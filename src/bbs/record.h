// One record of the file database, ALLFILES.DAT: 297 bytes. In a record
// (positions from 1):
//   1        status byte; 0 = in use (processed), anything else = left alone
//   9        file name      (length byte, then the text)
//   49       uploader name  (length byte, then the text)
//   75       description    (length byte, then the text)
//   146-211  six 11-byte key slots at 135 + 11 * slot: a length byte 1-10,
//            the key, spaces to fill
// Every other byte is BBS data that Tamrix carries through unchanged. The
// record's layout is named here and nowhere else.

#ifndef TAMRIX_BBS_RECORD_H_
#define TAMRIX_BBS_RECORD_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "keys/new_keys.h"

namespace tamrix {

// The file the records are kept in; failures about a record name it.
inline constexpr const char* kFileDatabaseName = "ALLFILES.DAT";

constexpr int kRecordSize = 297;

// Positions (from 1) of the status byte and of the length bytes of the
// three texts.
constexpr int kStatusPosition = 1;
constexpr int kFileNamePosition = 9;
constexpr int kUploaderPosition = 49;
constexpr int kDescriptionPosition = 75;

// A key slot: a length byte and ten characters.
constexpr int kKeySlotBytes = 11;

// Position (from 1) of the first byte of key slot 1-6.
constexpr int KeySlotPosition(int slot) { return 135 + kKeySlotBytes * slot; }

// The six key slots stand one after the other: this many bytes from
// KeySlotPosition(1).
constexpr int kAllKeySlotsBytes = kKeyCount * kKeySlotBytes;

// The bytes of one record, as read from the file and written back.
struct FileRecord {
  std::array<std::uint8_t, kRecordSize> bytes{};
  bool operator==(const FileRecord&) const = default;
};

using KeySlot = std::array<std::uint8_t, kKeySlotBytes>;

// The bytes of all six key slots, 146-211.
using KeySlots = std::array<std::uint8_t, kAllKeySlotsBytes>;

// The status byte is 0.
inline bool IsRecordInUse(const FileRecord& record) {
  return record.bytes[kStatusPosition - 1] == 0;
}

// The length-prefixed text at `position` (1-297) of the record, cut at the
// record's last byte. Inlined: the panel reads nine fields of every record.
inline std::string_view ReadTextField(const FileRecord& record, int position) {
  const std::size_t prefix = record.bytes[position - 1];
  const std::size_t room = static_cast<std::size_t>(kRecordSize - position);
  return std::string_view(reinterpret_cast<const char*>(record.bytes.data()) + position,
                          prefix < room ? prefix : room);
}

// Writes the slot image of a key of 1-10 characters at `slot` (11 bytes):
// its length, then the key padded with spaces to 10.
inline void EncodeKeySlotAt(std::string_view key, std::uint8_t* slot) {
  constexpr std::size_t kMost = kKeyLength;
  const std::size_t n = key.size() < kMost ? key.size() : kMost;
  const char* from = key.data();
  std::uint8_t* to = slot + 1;
  slot[0] = static_cast<std::uint8_t>(n);
  std::memset(to, ' ', kKeyLength);
  // Two copies of a fixed size that overlap cover the key: no loop.
  if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(to, from, 4);
    std::memcpy(to + n - 4, from + n - 4, 4);
  } else {
    to[0] = static_cast<std::uint8_t>(from[0]);
    to[n / 2] = static_cast<std::uint8_t>(from[n / 2]);
    to[n - 1] = static_cast<std::uint8_t>(from[n - 1]);
  }
}

// The six key slots of the record, in place and as a copy.
inline std::uint8_t* SlotsIn(FileRecord& record) {
  return record.bytes.data() + KeySlotPosition(1) - 1;
}
inline const std::uint8_t* SlotsIn(const FileRecord& record) {
  return record.bytes.data() + KeySlotPosition(1) - 1;
}
inline KeySlots KeySlotsOf(const FileRecord& record) {
  KeySlots slots;
  std::memcpy(slots.data(), SlotsIn(record), slots.size());
  return slots;
}

// The record holds `slots` in its key slots.
inline bool HoldsSlots(const FileRecord& record, const KeySlots& slots) {
  return std::memcmp(SlotsIn(record), slots.data(), slots.size()) == 0;
}

// The key slots of `record` renewed with key i in slot i (i = 1..keys.count,
// at most 6); slots above keys.count keep their bytes, and with no key they
// all stay. Inlined: made for every record in use.
inline KeySlots RenewedSlots(const FileRecord& record, const NewKeys& keys) {
  // The keys are views into the word list, not into the record.
  KeySlots slots = KeySlotsOf(record);
  for (int i = 0; i < keys.count; ++i) {
    EncodeKeySlotAt(keys.keys[i], slots.data() + i * kKeySlotBytes);
  }
  return slots;
}

}  // namespace tamrix

#endif  // TAMRIX_BBS_RECORD_H_
