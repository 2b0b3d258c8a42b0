#include "support/reference_words.h"

#include <algorithm>

#include "base/ascii_case.h"
#include "keys/words.h"

namespace tamrix {

char ReferenceUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string ReferenceStrip(std::string text) {
  for (char c : kPunctuation) {
    for (auto pos = text.find(c); pos != std::string::npos; pos = text.find(c)) text.erase(pos, 1);
  }
  for (auto pos = text.find("  "); pos != std::string::npos; pos = text.find("  ")) {
    text.erase(pos, 1);
  }
  return text;
}

std::vector<std::string> ReferenceWords(std::string_view text) {
  std::vector<std::string> words;
  const std::size_t length = text.size();
  std::size_t start = 1;
  do {
    std::size_t end = start;
    while (end <= length && text[end - 1] != ' ') ++end;
    std::string word;
    for (std::size_t position = start; position < end; ++position) {
      word += ReferenceUpper(text[position - 1]);
    }
    const bool seen = std::find(words.begin(), words.end(), word) != words.end();
    if (!seen && words.size() < WordList::kCapacity) words.push_back(word);
    start = end + 1;
  } while (start < length);
  return words;
}

void CollectWordsPlain(std::string_view stripped, WordList& list) {
  list.count = 0;
  list.spelled.assign(stripped);
  for (char& c : list.spelled) c = AsciiUpper(c);
  const std::string_view spelled = list.spelled;
  const std::size_t length = spelled.size();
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
