// Decoding one UTF-8 character at a time, for bytes that arrive in pieces
// (key presses) or that may not be UTF-8 at all (names from the BBS files).

#ifndef TAMRIX_PLATFORM_UTF8_H_
#define TAMRIX_PLATFORM_UTF8_H_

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

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_UTF8_H_
