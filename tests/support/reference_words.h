// Word extraction written as plainly as it is defined, one character at a
// time with positions from 1, for the tests to hold the real one against.

#ifndef TAMRIX_TESTS_SUPPORT_REFERENCE_WORDS_H_
#define TAMRIX_TESTS_SUPPORT_REFERENCE_WORDS_H_

#include <string>
#include <string_view>
#include <vector>

#include "keys/words.h"

namespace tamrix {

// The letters a-z made A-Z; every other byte as it is.
char ReferenceUpper(char c);

// The deletion loops: each punctuation character's first occurrence, one at
// a time, then the first space of the first pair of spaces, until none is
// left.
std::string ReferenceStrip(std::string text);

// The word loop: a word runs from its start to the next space (or the end),
// a-z upper-cased, kept unless an earlier word is the same, at most 50; the
// next word starts after the space, and the loop goes on only while that
// start lies before the last character.
std::vector<std::string> ReferenceWords(std::string_view text);

// Fills `list` with the words of `stripped`, a text StripPunctuation left,
// a byte and a word at a time, as the list holds them.
void CollectWordsPlain(std::string_view stripped, WordList& list);

}  // namespace tamrix

#endif  // TAMRIX_TESTS_SUPPORT_REFERENCE_WORDS_H_
