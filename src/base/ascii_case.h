// Letter case as DOS text has it: only A-Z and a-z have a case; every other
// byte, code page 437 letters 128-255 included, stays as it is. And the one
// use of it in a DOS path, its drive letter.

#ifndef TAMRIX_BASE_ASCII_CASE_H_
#define TAMRIX_BASE_ASCII_CASE_H_

#include <string_view>

namespace tamrix {

constexpr char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// The path begins with a drive: a letter of either case and a colon.
constexpr bool BeginsWithDrive(std::string_view path) {
  return path.size() >= 2 && path[1] == ':' && AsciiUpper(path[0]) >= 'A' &&
         AsciiUpper(path[0]) <= 'Z';
}

}  // namespace tamrix

#endif  // TAMRIX_BASE_ASCII_CASE_H_
