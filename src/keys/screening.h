// Key screening and assignment: which words of a description may become
// search keys, and the first six survivors as the record's new keys. Only
// decides: the panel shows the verdicts and the keys, and WriteKeys puts
// the keys into the record.
//
// A word is rejected when the number it begins with is not zero (386, 4DOS,
// 1ST; not 0DAY or 007's zeros alone) or when it equals an entry of the
// reject list. Survivors are cut to 10 characters; the first six are the
// new keys.

#ifndef TAMRIX_KEYS_SCREENING_H_
#define TAMRIX_KEYS_SCREENING_H_

#include <cstdint>
#include <string_view>

#include "keys/new_keys.h"
#include "keys/reject_set.h"
#include "keys/words.h"

namespace tamrix {

// The value of the number the text begins with, blanks, tabs, CR and LF
// being skipped wherever they stand until it ends: an optional sign, digits
// with at most one point, an optional exponent (E or D, either case,
// optional sign, digits). 0 when no digit or only zeros stand before the
// exponent. A number too large for a double is infinite; it never fails.
double LeadingNumericValue(std::string_view text);

// False when LeadingNumericValue(text) is 0 by its first character alone:
// the text is empty or begins with neither a blank, tab, CR or LF, a digit,
// a sign nor a point.
constexpr bool MayStartNumber(std::string_view text) {
  // Those characters, all below 64, as bits.
  constexpr std::uint64_t kStarts = 1ull << ' ' | 1ull << '\t' | 1ull << '\n' | 1ull << '\r' |
                                    1ull << '+' | 1ull << '-' | 1ull << '.' | 0x3FFull << '0';
  if (text.empty()) return false;
  const auto c = static_cast<unsigned char>(text[0]);
  return c < 64 && ((kStarts >> c) & 1) != 0;
}

// The reject mark of a word: the negative of LeadingNumericValue(word) held
// in single precision (infinite when too large for it, zero when too small),
// or -1 when the word equals an entry of the reject list. Not zero: rejected.
float RejectMark(std::string_view word, const RejectSet& reject_list);

// Sets the verdict of every word of the list: rejected when its reject
// mark is not zero. The words stay as they are. Returns the new keys: the
// first six words kept that are not empty, in list order, each cut to 10
// characters, as views into the list's words.
NewKeys ScreenWords(WordList& words, const RejectSet& reject_list);

}  // namespace tamrix

#endif  // TAMRIX_KEYS_SCREENING_H_
