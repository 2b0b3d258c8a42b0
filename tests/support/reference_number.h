// The numeric test of screening as it is defined: the value of the number a
// text begins with, read in full and correctly rounded, and the reject mark
// held in single precision. The program decides by the digit run alone; the
// tests hold its verdicts against these.

#ifndef TAMRIX_TESTS_SUPPORT_REFERENCE_NUMBER_H_
#define TAMRIX_TESTS_SUPPORT_REFERENCE_NUMBER_H_

#include <string_view>

#include "keys/reject_set.h"

namespace tamrix {

// The value of the number the text begins with, blanks, tabs, CR and LF
// being skipped wherever they stand until it ends: an optional sign, digits
// with at most one point, an optional exponent (E or D, either case,
// optional sign, digits). 0 when no digit or only zeros stand before the
// exponent. A number too large for a double is infinite.
double LeadingNumericValue(std::string_view text);

// The negative of LeadingNumericValue(word) in single precision (infinite
// when too large for it, zero when too small), or -1 when the word equals an
// entry of the reject list. Not zero: rejected.
float RejectMark(std::string_view word, const RejectSet& reject_list);

}  // namespace tamrix

#endif  // TAMRIX_TESTS_SUPPORT_REFERENCE_NUMBER_H_
