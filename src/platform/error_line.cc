#include "platform/error_line.h"

#include <cstdint>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace tamrix {
namespace {

// A byte as \xNN, in the digits given (one letter case or the other).
void AppendHexEscape(std::uint8_t byte, const char (&digits)[17], std::string& out) {
  out += "\\x";
  out += digits[byte >> 4];
  out += digits[byte & 0x0F];
}

}  // namespace

std::string ErrorLineText(std::string_view line) {
  constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(line.size());
  std::size_t i = 0;
  while (i < line.size()) {
    const auto byte = static_cast<std::uint8_t>(line[i]);
    if (byte < 32 || byte == 127) {
      AppendHexEscape(byte, kHex, out);
      ++i;
    } else if (byte < 128) {
      out += line[i];
      ++i;
    } else if (Utf8Char c = DecodeUtf8(line.substr(i));
               c.status == Utf8Char::Status::kValid && c.code_point >= 0xA0) {
      out.append(line.substr(i, static_cast<std::size_t>(c.length)));
      i += static_cast<std::size_t>(c.length);
    } else {
      out += Cp437Glyph(byte);
      ++i;
    }
  }
  return out;
}

std::string PathForMessage(std::string_view dos_path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : dos_path) {
    auto code = static_cast<unsigned char>(c);
    if (code < 32) {
      AppendHexEscape(code, kHex, out);
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tamrix
