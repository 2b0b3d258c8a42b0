// Letter case as DOS text has it: only A-Z and a-z have a case; every other
// byte, code page 437 letters 128-255 included, stays as it is.

#ifndef TAMRIX_BASE_ASCII_CASE_H_
#define TAMRIX_BASE_ASCII_CASE_H_

namespace tamrix {

constexpr char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

}  // namespace tamrix

#endif  // TAMRIX_BASE_ASCII_CASE_H_
