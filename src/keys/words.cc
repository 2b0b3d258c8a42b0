#include "keys/words.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/ascii_case.h"

namespace tamrix {
namespace {

bool IsPunctuation(char c) { return kPunctuation.find(c) != std::string_view::npos; }

// What the walk of CollectWords does with a byte: below 256, a byte of a
// word, stored as this value (upper-cased); kActingByte and the byte, one
// below 32, stored and noted; kDropped, punctuation; kSpace.
enum : std::uint16_t { kActingByte = 0x100, kDropped = 0x200, kSpace = 0x300 };

constexpr std::array<std::uint16_t, 256> MakeSteps() {
  std::array<std::uint16_t, 256> steps{};
  for (int c = 0; c < 256; ++c) {
    steps[c] = static_cast<std::uint16_t>(c < 32 ? kActingByte | c
                                                 : AsciiUpper(static_cast<char>(c)) & 0xFF);
  }
  for (const char c : kPunctuation) steps[static_cast<unsigned char>(c)] = kDropped;
  steps[' '] = kSpace;
  return steps;
}

constexpr std::array<std::uint16_t, 256> kSteps = MakeSteps();

// A bit of a word by its length and first byte: words with different bits
// differ. The byte at `word` is read even for an empty word (the one
// after the bytes kept, or the string's terminator): only the first word can
// be empty, so its bit needs no match.
std::uint64_t WordBit(const char* word, std::size_t size) {
  const std::uint64_t key =
      static_cast<std::uint64_t>(static_cast<unsigned char>(*word)) << 8 | size;
  return std::uint64_t{1} << ((key * 0x9E3779B97F4A7C15ull) >> 58);
}

}  // namespace

// Deleting every occurrence of each set character, one at a time, leaves the
// other characters in their order whatever the order of deletion; merging
// then drops each space whose left neighbour (among the kept characters) is
// a space. Both happen here in one left-to-right pass.
void StripPunctuation(std::string& text) {
  std::size_t out = 0;
  for (const char c : text) {
    if (IsPunctuation(c) || (c == ' ' && out > 0 && text[out - 1] == ' ')) continue;
    text[out++] = c;
  }
  text.resize(out);
}

// The stripped text is never formed: each kept byte goes upper-cased to the
// word under way in list.spelled, and a space that is kept (not one after
// a space kept: then the word under way is empty) ends the word, which is
// listed or, when it is a repeat, spelled over by the next. By the loop
// rule of the words, a word that ends at a space is always taken, and so
// is the first word; a last word that runs to the end is taken when it has
// two characters or more.
//
// The walk reads a copy of the text in list.spelled, followed by a 0 byte
// that ends the word under way as a byte below 32 would, so that a word's
// bytes need no look for the text's end; the words are spelled over the
// copy, never past the byte read.
void CollectWords(std::string_view description, WordList& list) {
  const std::size_t size = description.size();
  if (list.spelled.size() <= size) list.spelled.resize(size + 1);
  char* const text = list.spelled.data();
  std::memcpy(text, description.data(), size);
  text[size] = '\0';
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const auto* const stop = p + size;
  char* word = text;  // where the word under way starts
  char* end = word;   // after its bytes so far
  int count = 0;
  // A bit of each word listed (WordBit): a word whose bit is not among them
  // is new without a comparison.
  std::uint64_t listed_bits = 0;
  bool acting = false;
  bool spaced = false;  // a space was kept: the word under way is not the first
  for (;;) {
    std::uint16_t step = 0;
    // Four bytes at a time, to the first that is not a word's: the bytes
    // before it are stored, p and end moved on past them.
    for (;; p += 4, end += 4) {
      if ((step = kSteps[p[0]]) >= 0x100) break;
      end[0] = static_cast<char>(step);
      if ((step = kSteps[p[1]]) >= 0x100) {
        p += 1;
        end += 1;
        break;
      }
      end[1] = static_cast<char>(step);
      if ((step = kSteps[p[2]]) >= 0x100) {
        p += 2;
        end += 2;
        break;
      }
      end[2] = static_cast<char>(step);
      if ((step = kSteps[p[3]]) >= 0x100) {
        p += 3;
        end += 3;
        break;
      }
      end[3] = static_cast<char>(step);
    }
    if (p != stop) {
      ++p;
      if (step < kDropped) {
        acting = true;
        *end++ = static_cast<char>(step);
        continue;
      }
      if (step == kDropped || (end == word && spaced)) continue;
    } else if (spaced && end - word < 2) {
      break;
    }
    // The word under way ends.
    const std::string_view taken(word, static_cast<std::size_t>(end - word));
    const std::uint64_t bit = WordBit(word, taken.size());
    bool seen = false;
    if ((listed_bits & bit) != 0) {
      for (int j = 0; j < count && !seen; ++j) seen = list.words[j] == taken;
    }
    if (seen) {
      end = word;
    } else {
      list.words[count++] = taken;
      listed_bits |= bit;
      word = end;
      if (count == WordList::kCapacity) {
        acting |= p != stop;  // the rest is not read
        break;
      }
    }
    if (p == stop) break;
    spaced = true;
  }
  list.count = count;
  list.glyphs_only = !acting;
}

}  // namespace tamrix
