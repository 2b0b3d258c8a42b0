// Letter case as DOS text has it: only A-Z and a-z have a case; every other
// byte, code page 437 letters 128-255 included, stays as it is.

#ifndef TAMRIX_BASE_ASCII_CASE_H_
#define TAMRIX_BASE_ASCII_CASE_H_

#include <cstdint>

namespace tamrix {

constexpr char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
constexpr char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

namespace ascii_case_detail {

constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// The case bit (0x20) of each of eight bytes that lies in first..last.
constexpr std::uint64_t CaseBits(std::uint64_t bytes, char first, char last) {
  // Per byte on its low seven bits, so that no sum carries into the next
  // byte: the top bit of `from` is set from `first` up, that of `past` past
  // `last`; bytes of 128 and above are left out by ~bytes.
  const std::uint64_t low = bytes & (0x7F * kOnes);
  const std::uint64_t from = low + static_cast<std::uint64_t>(0x80 - first) * kOnes;
  const std::uint64_t past = low + static_cast<std::uint64_t>(0x7F - last) * kOnes;
  return (from & ~past & ~bytes & (0x80 * kOnes)) >> 2;  // 0x80 >> 2 is 0x20
}

}  // namespace ascii_case_detail

// Eight bytes at once, each as AsciiUpper or AsciiLower gives it.
constexpr std::uint64_t AsciiUpperEight(std::uint64_t bytes) {
  return bytes ^ ascii_case_detail::CaseBits(bytes, 'a', 'z');
}
constexpr std::uint64_t AsciiLowerEight(std::uint64_t bytes) {
  return bytes | ascii_case_detail::CaseBits(bytes, 'A', 'Z');
}

}  // namespace tamrix

#endif  // TAMRIX_BASE_ASCII_CASE_H_
