// Key screening and assignment: which words of a description may become
// search keys, and the first six survivors as the record's new keys. Only
// decides: the panel shows the verdicts and the keys, and WriteKeys puts
// the keys into the record.
//
// A word is rejected when the number it begins with is not zero (386, 4DOS,
// 1ST, 007; not 0 or 0DAY) or when it equals an entry of the
// reject list. Survivors are cut to 10 characters; the first six are the
// new keys.

#ifndef TAMRIX_KEYS_SCREENING_H_
#define TAMRIX_KEYS_SCREENING_H_

#include <string_view>

#include "keys/new_keys.h"
#include "keys/reject_set.h"
#include "keys/words.h"

namespace tamrix {

// True when the word begins with a number other than zero: blanks, tabs,
// CR and LF skipped wherever they stand, an optional sign, then a run of
// digits holding one other than 0 (386, 4DOS, 1E5, +5, 007; not 0DAY, 0E5).
// The word walk deletes points and hyphens, so a number that begins one of
// its words is a whole one, and its value is not zero exactly then.
constexpr bool BeginsWithNonZeroNumber(std::string_view word) {
  // Most words begin with a letter: every byte above '9' ends the test.
  if (!word.empty() && static_cast<unsigned char>(word[0]) > '9') return false;
  bool begun = false;  // a sign or a digit has been read
  for (const char c : word) {
    if (c >= '1' && c <= '9') return true;
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    if (c != '0' && (begun || (c != '+' && c != '-'))) return false;
    begun = true;
  }
  return false;
}

// Whether the word never becomes a key: it begins with a number other than
// zero or equals an entry of the reject list.
inline bool Rejected(std::string_view word, const RejectSet& reject_list) {
  return BeginsWithNonZeroNumber(word) || reject_list.Contains(word);
}

// The new keys: the first six words of the list that are not empty and not
// rejected, in list order, each cut to 10 characters, as views into the
// list's words. Looks at no word after the one that gives the sixth key and
// sets no verdict: the pass needs the verdicts only for a panel it draws.
NewKeys ChooseKeys(const WordList& words, const RejectSet& reject_list);

// Sets the verdict of every word of the list (Rejected); the words stay as
// they are. Returns ChooseKeys.
NewKeys ScreenWords(WordList& words, const RejectSet& reject_list);

}  // namespace tamrix

#endif  // TAMRIX_KEYS_SCREENING_H_
