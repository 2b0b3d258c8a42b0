#include "keys/words.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/ascii_case.h"

namespace tamrix {
namespace {

// What StripPunctuation does with a byte, by whether the last byte it took
// (dropped ones aside) was a space: bit 0, the byte is kept; bit 1, the
// last byte taken is then a space.
enum : std::uint8_t { kKeptBit = 1, kAfterSpaceBit = 2 };

constexpr std::array<std::array<std::uint8_t, 256>, 2> MakeByteSteps() {
  std::array<std::array<std::uint8_t, 256>, 2> steps{};
  for (int after_space = 0; after_space < 2; ++after_space) {
    for (int c = 0; c < 256; ++c) {
      const bool dropped = kPunctuation.find(static_cast<char>(c)) != std::string_view::npos;
      const bool space = c == ' ';
      const bool kept = !dropped && !(space && after_space == 1);
      const bool next_after_space = dropped ? after_space == 1 : space;
      steps[after_space][c] = static_cast<std::uint8_t>((kept ? kKeptBit : 0) |
                                                        (next_after_space ? kAfterSpaceBit : 0));
    }
  }
  return steps;
}

constexpr std::array<std::array<std::uint8_t, 256>, 2> kByteSteps = MakeByteSteps();

constexpr std::uint64_t kOnes = 0x0101010101010101ull;

std::uint64_t Load8(const char* p) {
  std::uint64_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return bytes;
}

void Store8(char* p, std::uint64_t bytes) { std::memcpy(p, &bytes, sizeof bytes); }

// Upper-cases [p, p + n) in place, eight bytes at a time.
void UpperCaseEight(char* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) Store8(p + i, AsciiUpperEight(Load8(p + i)));
  for (; i < n; ++i) p[i] = AsciiUpper(p[i]);
}

// Appends `text` to list.spelled (emptied first with the list) and returns
// where it stands; the words listed follow the buffer when it grows.
char* Spell(std::string_view text, WordList& list) {
  std::string& spelled = list.spelled;
  if (list.count == 0) spelled.clear();
  const std::size_t at = spelled.size();
  if (at + text.size() > spelled.capacity()) {
    std::array<std::size_t, WordList::kCapacity> offsets{};
    for (int i = 0; i < list.count; ++i) offsets[i] = list.words[i].data() - spelled.data();
    spelled.reserve(std::max(at + text.size(), 2 * spelled.capacity()));
    for (int i = 0; i < list.count; ++i)
      list.words[i] = {spelled.data() + offsets[i], list.words[i].size()};
  }
  spelled.append(text);
  return spelled.data() + at;
}

// The first space in [p, end), or end.
const char* FindSpace(const char* p, const char* end) {
  if constexpr (std::endian::native == std::endian::little) {
    for (; end - p >= 8; p += 8) {
      const std::uint64_t spaces = Load8(p) ^ (' ' * kOnes);
      // The lowest set bit marks the first byte that was a space (bits above
      // it may be set falsely, never below).
      const std::uint64_t found = (spaces - kOnes) & ~spaces & (0x80 * kOnes);
      if (found != 0) return p + std::countr_zero(found) / 8;
    }
  }
  for (; p < end; ++p) {
    if (*p == ' ') return p;
  }
  return end;
}

// A bit for a word by its length and first byte: words with different bits
// differ.
std::uint64_t WordBit(const char* spelling, std::size_t size) {
  const std::size_t first = size == 0 ? 0 : static_cast<unsigned char>(spelling[0]);
  return std::uint64_t{1} << ((size * 7 + first) & 63);
}

// Per byte: 0x80 where the byte is a space, else 0 (exact for every byte:
// no sum carries into the next one).
constexpr std::uint64_t SpaceBytes(std::uint64_t bytes) {
  const std::uint64_t x = bytes ^ (' ' * kOnes);
  const std::uint64_t not_zero = ((x & (0x7F * kOnes)) + 0x7F * kOnes) | x;
  return ~not_zero & (0x80 * kOnes);
}

// Per byte of seven bits: 0x80 where it lies in [lo, hi], else 0.
constexpr std::uint64_t InRange(std::uint64_t low, std::uint8_t lo, std::uint8_t hi) {
  return (low + (0x80 - lo) * kOnes) & ~(low + (0x7F - hi) * kOnes) & (0x80 * kOnes);
}

// Per byte: 0x80 where it is surely not dropped: a space, a digit, a letter
// or 128 and above. (Other bytes that are kept are not marked either, and
// are then taken one at a time.)
constexpr std::uint64_t PlainBytes(std::uint64_t bytes, std::uint64_t spaces) {
  const std::uint64_t low = bytes & (0x7F * kOnes);
  const std::uint64_t folded = low | (0x20 * kOnes);  // A-Z as a-z
  return (InRange(low, '0', '9') | InRange(folded, 'a', 'z') | spaces | bytes) & (0x80 * kOnes);
}

// One byte of StripPunctuation: stored at `to`, kept (the return value is
// 1) or not (0); `after_space` is that of the last byte taken before and
// becomes that of this one.
unsigned TakeByte(char c, char* to, unsigned& after_space) {
  const std::uint8_t step = kByteSteps[after_space][static_cast<unsigned char>(c)];
  *to = c;
  after_space = step >> 1;
  return step & kKeptBit;
}

}  // namespace

// Deleting every occurrence of each set character, one at a time, leaves the
// other characters in their order whatever the order of deletion; merging
// then drops each space whose left neighbour (among the kept characters) is
// a space. Both happen here in one left-to-right pass: every byte is stored
// and the output advances over the kept ones. This is the definition; the
// copying form below takes eight bytes at a time where it can.
void StripPunctuation(std::string& text) {
  std::size_t out = 0;
  unsigned after_space = 0;  // 1 when the last byte taken is a space
  for (const char c : text) out += TakeByte(c, text.data() + out, after_space);
  text.resize(out);
}

// The same from `text` into another buffer. Eight bytes are loaded and
// stored whole; the output advances over those before the first that may be
// dropped (or is a space after a space), which is taken alone, and the next
// eight are loaded after it. The output never runs ahead of the input, so
// each store stays within the text's length.
void StripPunctuation(std::string_view text, std::string& stripped) {
  const char* const from = text.data();
  const std::size_t size = text.size();
  stripped.resize(size);
  char* const to = stripped.data();
  std::size_t out = 0;
  unsigned after_space = 0;  // 1 when the last byte taken is a space
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    while (size - i >= 8) {
      const std::uint64_t bytes = Load8(from + i);
      const std::uint64_t spaces = SpaceBytes(bytes);
      const std::uint64_t left_spaces = (spaces << 8) | (after_space << 7);
      const std::uint64_t taken_alone =
          (~PlainBytes(bytes, spaces) | (spaces & left_spaces)) & (0x80 * kOnes);
      Store8(to + out, bytes);
      if (taken_alone == 0) {
        out += 8;
        i += 8;
        after_space = static_cast<unsigned>(spaces >> 63);
        continue;
      }
      // Bytes [0, k) are kept as stored; byte k is taken by the table.
      const int k = std::countr_zero(taken_alone) / 8;
      out += static_cast<std::size_t>(k);
      if (k > 0) after_space = static_cast<unsigned>(spaces >> (8 * k - 1)) & 1u;
      out += TakeByte(from[i + k], to + out, after_space);
      i += static_cast<std::size_t>(k) + 1;
    }
  }
  for (; i < size; ++i) out += TakeByte(from[i], to + out, after_space);
  stripped.resize(out);
}

void CollectWords(std::string_view text, WordList& list) {
  const std::size_t length = text.size();
  char* const data = Spell(text, list);
  UpperCaseEight(data, length);
  const char* const text_end = data + length;

  // The bits of the words listed: a word whose bit is not among them is new
  // without comparing it with any.
  std::uint64_t listed_bits = 0;
  for (int i = 0; i < list.count; ++i) {
    listed_bits |= WordBit(list.words[i].data(), list.words[i].size());
  }

  std::size_t start = 0;  // 0-based; the loop test below is on start + 1
  do {
    if (list.count == WordList::kCapacity) return;
    const std::size_t end = FindSpace(data + start, text_end) - data;
    const std::string_view word(data + start, end - start);
    const std::uint64_t bit = WordBit(word.data(), word.size());
    bool seen = false;
    for (int i = 0; i < list.count && !seen && (listed_bits & bit) != 0; ++i) {
      seen = list.words[i] == word;
    }
    if (!seen) {
      list.words[list.count++] = word;
      listed_bits |= bit;
    }
    start = end + 1;
  } while (start + 1 < length);
}

void CollectWordsPlain(std::string_view text, WordList& list) {
  const std::size_t length = text.size();
  char* const data = Spell(text, list);
  for (std::size_t i = 0; i < length; ++i) data[i] = AsciiUpper(data[i]);
  const std::string_view spelled(data, length);
  std::size_t start = 0;
  do {
    if (list.count == WordList::kCapacity) return;
    const std::size_t end = std::min(spelled.find(' ', start), length);
    const std::string_view word = spelled.substr(start, end - start);
    bool seen = false;
    for (int i = 0; i < list.count && !seen; ++i) seen = list.words[i] == word;
    if (!seen) list.words[list.count++] = word;
    start = end + 1;
  } while (start + 1 < length);
}

}  // namespace tamrix
