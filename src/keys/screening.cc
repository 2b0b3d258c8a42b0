#include "keys/screening.h"

#include <algorithm>

namespace tamrix {

NewKeys ChooseKeys(const WordList& words, const RejectSet& reject_list) {
  NewKeys keys;
  for (int j = 0; j < words.count && keys.count < kKeyCount; ++j) {
    const std::string_view word = words.words[j];
    if (!word.empty() && !Rejected(word, reject_list)) {
      keys.keys[keys.count++] = {word.data(), std::min<std::size_t>(word.size(), kKeyLength)};
    }
  }
  return keys;
}

NewKeys ScreenWords(WordList& words, const RejectSet& reject_list) {
  for (int j = 0; j < words.count; ++j) words.rejected[j] = Rejected(words.words[j], reject_list);
  return ChooseKeys(words, reject_list);
}

}  // namespace tamrix
