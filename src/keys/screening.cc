#include "keys/screening.h"

#include <algorithm>

namespace tamrix {

NewKeys ScreenWords(WordList& words, const RejectSet& reject_list) {
  NewKeys keys;
  for (int j = 0; j < words.count; ++j) {
    const std::string_view word = words.words[j];
    const bool rejected = BeginsWithNonZeroNumber(word) || reject_list.Contains(word);
    words.rejected[j] = rejected;
    if (!rejected && !word.empty() && keys.count < kKeyCount) {
      keys.keys[keys.count++] = {word.data(), std::min<std::size_t>(word.size(), kKeyLength)};
    }
  }
  return keys;
}

}  // namespace tamrix
