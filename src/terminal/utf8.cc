#include "terminal/utf8.h"

#include <cstdint>

namespace tamrix {

Utf8Char DecodeUtf8(std::string_view bytes) {
  using Status = Utf8Char::Status;
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(0);
  if (lead < 0x80) return {Status::kValid, 1, lead};

  // The length of the sequence, the bits the lead carries and the range of
  // the second byte (narrower than 80-BF where it rules out overlong forms,
  // surrogates and code points past U+10FFFF).
  int length = 0;
  char32_t code_point = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {Status::kInvalid, 1, 0};
  }

  for (int i = 1; i < length; ++i) {
    if (static_cast<std::size_t>(i) == bytes.size()) return {Status::kIncomplete, i, 0};
    const std::uint8_t next = byte(i);
    const bool fits = i == 1 ? (next >= low && next <= high) : (next >= 0x80 && next <= 0xBF);
    if (!fits) return {Status::kInvalid, i, 0};
    code_point = (code_point << 6) | (next & 0x3F);
  }
  return {Status::kValid, length, code_point};
}

}  // namespace tamrix
