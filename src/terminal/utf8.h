// Decoding one UTF-8 character at a time, for bytes that arrive in pieces
// (key presses) or that may not be UTF-8 at all (names from the BBS files).

#ifndef TAMRIX_TERMINAL_UTF8_H_
#define TAMRIX_TERMINAL_UTF8_H_

#include <string_view>

namespace tamrix {

struct Utf8Char {
  enum class Status {
    kValid,       // a whole character of `length` bytes
    kIncomplete,  // all the bytes are the start of a character; more must come
    kInvalid,     // no character starts here; skip `length` bytes
  };
  Status status = Status::kInvalid;
  int length = 1;
  char32_t code_point = 0;
};

// The character at the start of `bytes` (not empty). Overlong forms,
// surrogates and code points above U+10FFFF are invalid; an invalid
// sequence is skipped as its lead byte and the continuation bytes that fit.
Utf8Char DecodeUtf8(std::string_view bytes);

// Writes the UTF-8 form of a code point (at most U+10FFFF) into `out` and
// returns its length, 1 to 4.
constexpr int EncodeUtf8(char32_t code_point, char (&out)[4]) {
  if (code_point < 0x80) {
    out[0] = static_cast<char>(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code_point >> 6));
    out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 2;
  }
  if (code_point < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code_point >> 12));
    out[1] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (code_point >> 18));
  out[1] = static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code_point & 0x3F));
  return 4;
}

}  // namespace tamrix

#endif  // TAMRIX_TERMINAL_UTF8_H_
