// Cells and text eight bytes at a time: the tests and stores behind the
// console's bulk paths. A 64-bit word holds eight characters, or four cells
// in memory order on a little-endian host (the code byte is the low byte of
// each 16-bit cell); the callers use the cell forms only there.

#ifndef TAMRIX_CONSOLE_CELL_WORDS_H_
#define TAMRIX_CONSOLE_CELL_WORDS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "console/screen.h"

namespace tamrix::cell_words {

static_assert(sizeof(Cell) == 2 && std::is_trivially_copyable_v<Cell>,
              "a cell is its code byte, then its attribute byte");

inline constexpr std::uint64_t kOnes = 0x0101010101010101ull;

inline std::uint64_t Load8(const char* p) {
  std::uint64_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return bytes;
}

inline std::uint32_t Load4(const char* p) {
  std::uint32_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return bytes;
}

// Non-zero exactly when a byte of `bytes` is below 32.
constexpr std::uint64_t Below32(std::uint64_t bytes) {
  return (bytes - 32 * kOnes) & ~bytes & (128 * kOnes);
}

// The attribute byte in the high byte of each of four cells.
constexpr std::uint64_t FourAttributes(std::uint8_t attribute) {
  return attribute * 0x0100010001000100ull;
}

// The four cells of the four codes in `codes` (first code lowest) with
// `attributes` from FourAttributes.
constexpr std::uint64_t FourCells(std::uint32_t codes, std::uint64_t attributes) {
  std::uint64_t word = codes;
  word = (word | word << 16) & 0x0000FFFF0000FFFFull;
  word = (word | word << 8) & 0x00FF00FF00FF00FFull;
  return word | attributes;
}

inline void StoreCells(Cell* cell, std::uint64_t word) {
  std::memcpy(static_cast<void*>(cell), &word, sizeof word);
}

// For 1 to 16 characters at `codes`: when none of them is below 32, makes
// them the cells from `cell` on in `attribute` and returns true; otherwise
// writes nothing and returns false. Two overlapping loads cover the text.
// Inlined always: at most call sites the text is a literal or of a known
// length, and the tests and stores fold to a few instructions.
[[gnu::always_inline]] inline bool PutShortPlain(Cell* cell, const char* codes, std::size_t count,
                                                 std::uint8_t attribute) {
  const std::uint64_t attributes = FourAttributes(attribute);
  if (count >= 8) {
    const std::uint64_t first = Load8(codes);
    const std::uint64_t last = Load8(codes + count - 8);
    if ((Below32(first) | Below32(last)) != 0) return false;
    StoreCells(cell, FourCells(static_cast<std::uint32_t>(first), attributes));
    StoreCells(cell + 4, FourCells(static_cast<std::uint32_t>(first >> 32), attributes));
    StoreCells(cell + count - 8, FourCells(static_cast<std::uint32_t>(last), attributes));
    StoreCells(cell + count - 4, FourCells(static_cast<std::uint32_t>(last >> 32), attributes));
    return true;
  }
  if (count >= 4) {
    const std::uint32_t first = Load4(codes);
    const std::uint32_t last = Load4(codes + count - 4);
    if (Below32(first | std::uint64_t{last} << 32) != 0) return false;
    StoreCells(cell, FourCells(first, attributes));
    StoreCells(cell + count - 4, FourCells(last, attributes));
    return true;
  }
  // One to three: the first, the middle and the last character.
  const auto first = static_cast<std::uint8_t>(codes[0]);
  const auto middle = static_cast<std::uint8_t>(codes[count / 2]);
  const auto last = static_cast<std::uint8_t>(codes[count - 1]);
  if (first < 32 || middle < 32 || last < 32) return false;
  cell[0] = Cell{first, attribute};
  cell[count / 2] = Cell{middle, attribute};
  cell[count - 1] = Cell{last, attribute};
  return true;
}

}  // namespace tamrix::cell_words

#endif  // TAMRIX_CONSOLE_CELL_WORDS_H_
