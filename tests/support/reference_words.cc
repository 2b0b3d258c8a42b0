#include "support/reference_words.h"

#include <algorithm>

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

}  // namespace tamrix
