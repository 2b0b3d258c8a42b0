#include "keys/words.h"

#include <array>
#include <cstddef>

namespace tamrix {
namespace {

// Byte -> member of PunctuationSet.
constexpr std::array<bool, 256> MakePunctuationTable() {
  std::array<bool, 256> table{};
  for (char c : PunctuationSet) table[static_cast<unsigned char>(c)] = true;
  return table;
}

constexpr std::array<bool, 256> kIsPunctuation = MakePunctuationTable();

constexpr char UpperCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

}  // namespace

// Deleting every occurrence of each set character, one at a time, leaves the
// other characters in their order whatever the order of deletion; merging
// then drops each space whose left neighbour (among the kept characters) is
// a space. Both happen here in one left-to-right pass.
void StripPunctuation(std::string& text) {
  std::size_t out = 0;
  bool after_space = false;
  for (char c : text) {
    if (kIsPunctuation[static_cast<unsigned char>(c)]) continue;
    if (c == ' ') {
      if (after_space) continue;
      after_space = true;
    } else {
      after_space = false;
    }
    text[out++] = c;
  }
  text.resize(out);
}

void CollectWords(std::string_view text, WordList& list) {
  const std::size_t length = text.size();
  std::size_t start = 0;  // 0-based; the loop test below is on start + 1
  do {
    if (list.count == WordList::kCapacity) return;
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = length;

    // Built in the first free entry, which keeps its capacity; it becomes
    // part of the list only when no earlier entry equals it.
    std::string& word = list.words[list.count];
    word.assign(text.data() + start, end - start);
    for (char& c : word) c = UpperCase(c);
    bool seen = false;
    for (int i = 0; i < list.count && !seen; ++i) seen = list.words[i] == word;
    if (!seen) ++list.count;

    start = end + 1;
  } while (start + 1 < length);
}

}  // namespace tamrix
