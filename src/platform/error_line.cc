#include "platform/error_line.h"

#include <cstdint>

#include "terminal/cp437.h"
#include "terminal/utf8.h"

namespace tamrix {
namespace {

// A byte as \xNN, in lower-case hexadecimal digits.
void AppendHexEscape(std::uint8_t byte, std::string& out) {
  constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 0x0F];
}

}  // namespace

std::string ErrorLineText(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  std::size_t i = 0;
  while (i < line.size()) {
    const auto byte = static_cast<std::uint8_t>(line[i]);
    if (byte < 32 || byte == 127) {
      AppendHexEscape(byte, out);
      ++i;
    } else if (byte < 128) {
      out += line[i];
      ++i;
    } else if (Utf8Char c = DecodeUtf8(line.substr(i));
               c.status == Utf8Char::Status::kValid && c.code_point >= 0xA0) {
      out.append(line.substr(i, static_cast<std::size_t>(c.length)));
      i += static_cast<std::size_t>(c.length);
    } else {
      // Only one byte is consumed, so decoding starts afresh at the next: C2 85 (U+0085) becomes
      // two glyphs, one for C2 and one for 85.
      out += Cp437Glyph(byte);
      ++i;
    }
  }
  return out;
}

std::string PathForMessage(std::string_view dos_path) {
  std::string out;
  for (char c : dos_path) {
    // Where char is signed, a byte such as 0x80 would be negative and wrongly pass the test below
    // 32.
    auto code = static_cast<unsigned char>(c);
    if (code < 32) {
      AppendHexEscape(code, out);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tamrix
