// Word extraction: from a description to its distinct upper-case words.
//
// StripPunctuation deletes the 20 characters of kPunctuation (leaving no
// space in their place), then merges runs of spaces into one. CollectWords
// cuts the result at single spaces: a leading space gives an empty first
// word; the loop goes on only while the next start lies strictly before the
// last character, so a final one-character word is not taken (the first
// word always is). Words are upper-cased (a-z only) and kept in order of
// first appearance, each once; after the 50th distinct word the rest of the
// description is ignored.

#ifndef TAMRIX_KEYS_WORDS_H_
#define TAMRIX_KEYS_WORDS_H_

#include <array>
#include <string>
#include <string_view>

namespace tamrix {

inline constexpr std::string_view kPunctuation = ",.!?-():;[]{}&/*#^`'";

struct WordList {
  static constexpr int kCapacity = 50;
  WordList() = default;
  WordList(const WordList&) = delete;  // the views would be the other's
  WordList& operator=(const WordList&) = delete;
  int count = 0;
  // Entries 1..count (index 0..count-1): views into `spelled`, the texts
  // collected since the list was emptied (count 0), upper-cased, which keeps
  // its capacity: once warm, filling the list allocates nothing.
  std::array<std::string_view, kCapacity> words;
  // The verdict of ScreenWords on each entry: a rejected word never becomes
  // a key. Set for entries 1..count by ScreenWords, not by CollectWords.
  std::array<bool, kCapacity> rejected{};
  std::string spelled;
};

// Deletes every character of kPunctuation, then every first space of two
// adjacent spaces, in place.
void StripPunctuation(std::string& text);

// The same from `text` into `stripped` (which must not overlap it), eight
// bytes at a time where none of them is dropped.
void StripPunctuation(std::string_view text, std::string& stripped);

// Appends the words of `text` that are not yet in `list`. Does not empty it.
// Eight bytes at a time (spaces, upper-casing), with a bit per word that
// spares most comparisons. The words listed before stay valid.
void CollectWords(std::string_view text, WordList& list);

// The same a byte and a word at a time: the definition.
void CollectWordsPlain(std::string_view text, WordList& list);

}  // namespace tamrix

#endif  // TAMRIX_KEYS_WORDS_H_
