#include "support/record_check.h"

#include "support/reference_number.h"
#include "support/reference_words.h"

namespace tamrix {
namespace {

std::string Hex(unsigned value) {
  const char* digits = "0123456789ABCDEF";
  return std::string("0x") + digits[(value >> 4) & 15] + digits[value & 15];
}

}  // namespace

std::vector<std::string> ExpectedKeys(const FileRecord& record, const RejectList& rejects) {
  const std::vector<std::string> words =
      ReferenceWords(ReferenceStrip(std::string(ReadTextField(record, kDescriptionPosition))));
  std::vector<std::string> keys;
  for (const std::string& word : words) {
    if (keys.size() == kKeyCount) break;
    if (word.empty() || RejectMark(word, rejects) != 0) continue;
    keys.push_back(word.substr(0, kKeyLength));
  }
  return keys;
}

std::string CheckRecord(const FileRecord& before, const FileRecord& after,
                        const RejectList& rejects) {
  if (!IsRecordInUse(before)) return before == after ? "" : "a record not in use was changed";
  const int first = KeySlotPosition(1) - 1;
  const int end = first + kAllKeySlotsBytes;
  for (int i = 0; i < kRecordSize; ++i) {
    if ((i < first || i >= end) && before.bytes[i] != after.bytes[i]) {
      return "byte at position " + std::to_string(i + 1) + " changed";
    }
  }
  const std::vector<std::string> keys = ExpectedKeys(before, rejects);
  for (int slot = 1; slot <= kKeyCount; ++slot) {
    const int at = KeySlotPosition(slot) - 1;
    const std::string where = "slot " + std::to_string(slot) + ": ";
    if (static_cast<std::size_t>(slot) > keys.size()) {
      for (int i = 0; i < kKeySlotBytes; ++i) {
        if (before.bytes[at + i] != after.bytes[at + i]) {
          return where + "above the new keys, but changed";
        }
      }
      continue;
    }
    const std::string& key = keys[slot - 1];
    const int length = after.bytes[at];
    if (length < 1 || length > kKeyLength) return where + "length byte " + std::to_string(length);
    if (key.size() != static_cast<std::size_t>(length)) return where + "not the expected key";
    for (int i = 0; i < kKeyLength; ++i) {
      const char expected = i < length ? key[i] : ' ';
      if (static_cast<char>(after.bytes[at + 1 + i]) != expected) {
        return where + "byte " + std::to_string(i + 2) + " is " + Hex(after.bytes[at + 1 + i]);
      }
    }
  }
  return "";
}

std::string CheckConsole(const Console& console) {
  if (console.Row() < 1 || console.Row() > kScreenRows) {
    return "cursor row " + std::to_string(console.Row());
  }
  if (console.Column() < 1 || console.Column() > kScreenColumns + 1) {
    return "cursor column " + std::to_string(console.Column());
  }
  if (console.Foreground() < 0 || console.Foreground() > 31) {
    return "foreground " + std::to_string(console.Foreground());
  }
  if (console.Background() < 0 || console.Background() > 15) {
    return "background " + std::to_string(console.Background());
  }
  return "";
}

std::string CheckTerminalBytes(const std::string& bytes) {
  auto at = [](std::size_t i) { return " at byte " + std::to_string(i); };
  const std::size_t size = bytes.size();
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= 0x20 && c < 0x7F) continue;
    if (c == 0x1B) {
      if (i + 1 >= size || bytes[i + 1] != '[') return "ESC not followed by [" + at(i);
      std::size_t j = i + 2;
      while (j < size &&
             ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';' || bytes[j] == '?')) {
        ++j;
      }
      if (j >= size ||
          !((bytes[j] >= 'A' && bytes[j] <= 'Z') || (bytes[j] >= 'a' && bytes[j] <= 'z'))) {
        return "unclosed CSI sequence" + at(i);
      }
      i = j;
    } else if (c < 0x20 || c == 0x7F) {
      return "control byte " + Hex(c) + at(i);
    } else if (c == 0xC2 && i + 1 < size) {
      // U+0080-U+00BF is C2 80-BF; the C1 controls are C2 80-9F.
      const unsigned char next = static_cast<unsigned char>(bytes[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return "C1 control U+00" + Hex(next).substr(2) + at(i);
    }
  }
  return "";
}

}  // namespace tamrix
