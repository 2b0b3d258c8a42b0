// Word extraction: from a description to its distinct upper-case words.
//
// StripPunctuation deletes the 20 characters of kPunctuation (leaving no
// space in their place), then merges runs of spaces into one. The words are
// then cut at single spaces: a leading space gives an empty first word; the
// loop goes on only while the next start lies strictly before the last
// character, so a final one-character word is not taken (the first word
// always is). Words are upper-cased (a-z only) and kept in order of first
// appearance, each once; after the 50th distinct word the rest of the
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
  // Entries 1..count (index 0..count-1): views into `spelled`, which holds
  // the words upper-cased, one after the other from its start (spelled over
  // the copy of the text CollectWords walks there), and keeps its size: once
  // warm, filling the list allocates nothing.
  std::array<std::string_view, kCapacity> words;
  // The verdict of ScreenWords on each entry: a rejected word never becomes
  // a key. Set for entries 1..count by ScreenWords, not by CollectWords.
  std::array<bool, kCapacity> rejected{};
  // Set by CollectWords: no byte of the text is below 32 (none of them acts
  // on the console). False also when the list filled up before the text's
  // end, whose rest was not read.
  bool glyphs_only = false;
  std::string spelled;
};

// Deletes every character of kPunctuation, then every first space of two
// adjacent spaces, in place.
void StripPunctuation(std::string& text);

// Fills `list` with the words of `description` once StripPunctuation has
// run over it, in one walk that strips, cuts, upper-cases and notes the
// bytes below 32 as it goes.
void CollectWords(std::string_view description, WordList& list);

}  // namespace tamrix

#endif  // TAMRIX_KEYS_WORDS_H_
