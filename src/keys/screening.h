// Key screening and assignment: which words of a description may become
// search keys, shown on the console, and the first six survivors written
// into the record's key slots.
//
// A word is rejected when the number it begins with is not zero (386, 4DOS,
// 1ST; not 0DAY or 007's zeros alone) or when it equals an entry of the
// reject list. Survivors are cut to 10 characters; the first six are the
// new keys.

#ifndef TAMRIX_KEYS_SCREENING_H_
#define TAMRIX_KEYS_SCREENING_H_

#include <cstdint>
#include <string_view>

#include "bbs/file_database.h"
#include "bbs/reject_list.h"
#include "console/console.h"
#include "keys/words.h"

namespace tamrix {

// The value of the number the text begins with, blanks, tabs, CR and LF
// being skipped wherever they stand until it ends: an optional sign, digits
// with at most one point, an optional exponent (E or D, either case,
// optional sign, digits). 0 when no digit or only zeros stand before the
// exponent. A number too large for a double is infinite; it never fails.
double LeadingNumericValue(std::string_view text);

// The reject mark of a word: the negative of LeadingNumericValue(word) held
// in single precision (infinite when too large for it, zero when too small),
// or -1 when the word equals an entry of the reject list. Not zero: rejected.
float RejectMark(std::string_view word, const RejectList& reject_list);

// Shows the screening line (a line feed, the indent, every word in colour
// 15, or 8 when rejected, separated by ", " in colour 15, then colour 7 and
// a line end) and replaces each rejected word by the empty text.
void ScreenWords(WordList& words, const RejectList& reject_list, Console& console);

// Cuts the words to 10 characters, shows the "New Keys; " line with the
// first six non-empty ones and writes them into record n with WriteKeys.
void AssignKeys(WordList& words, FileDatabase& db, std::uint64_t n, Console& console);

// The five spaces that start every panel line.
inline constexpr std::string_view Indent = "     ";

}  // namespace tamrix

#endif  // TAMRIX_KEYS_SCREENING_H_
