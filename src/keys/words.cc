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

// Copies [from, from + n) to `to` upper-cased, eight bytes at a time; the
// last eight are done by an overlapping load and store.
void UpperCaseCopy(char* to, const char* from, std::size_t n) {
  if (n < 8) {
    for (std::size_t i = 0; i < n; ++i) to[i] = AsciiUpper(from[i]);
    return;
  }
  for (std::size_t i = 0; i + 8 < n; i += 8) Store8(to + i, AsciiUpperEight(Load8(from + i)));
  Store8(to + n - 8, AsciiUpperEight(Load8(from + n - 8)));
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

// Descriptions are at most 222 characters; a text up to this length is
// upper-cased once on the stack before it is cut.
constexpr std::size_t kUpperCasedAtOnce = 256;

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
  char upper_text[kUpperCasedAtOnce];
  const bool upper_cased = length <= kUpperCasedAtOnce;
  if (upper_cased) UpperCaseCopy(upper_text, text.data(), length);
  const char* const data = upper_cased ? upper_text : text.data();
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
    const std::size_t size = end - start;

    // Built in the first free entry, which keeps its capacity; it becomes
    // part of the list only when no earlier entry equals it.
    std::string& word = list.words[list.count];
    word.assign(data + start, size);
    if (!upper_cased) {
      for (char& c : word) c = AsciiUpper(c);
    }
    const char* const spelling = word.data();
    const std::uint64_t bit = WordBit(spelling, size);
    bool seen = false;
    for (int i = 0; i < list.count && !seen && (listed_bits & bit) != 0; ++i) {
      const std::string& other = list.words[i];
      seen = other.size() == size &&
             (size == 0 ||
              (other[0] == spelling[0] && std::memcmp(other.data(), spelling, size) == 0));
    }
    if (!seen) {
      ++list.count;
      listed_bits |= bit;
    }

    start = end + 1;
  } while (start + 1 < length);
}

void CollectWordsPlain(std::string_view text, WordList& list) {
  const std::size_t length = text.size();
  std::size_t start = 0;
  do {
    if (list.count == WordList::kCapacity) return;
    const std::size_t end = std::min(text.find(' ', start), length);
    std::string& word = list.words[list.count];
    word.assign(text.substr(start, end - start));
    for (char& c : word) c = AsciiUpper(c);
    bool seen = false;
    for (int i = 0; i < list.count && !seen; ++i) seen = list.words[i] == word;
    if (!seen) ++list.count;
    start = end + 1;
  } while (start + 1 < length);
}

}  // namespace tamrix
