#include "support/reference_number.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <system_error>

namespace tamrix {
namespace {

constexpr bool IsSkipped(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// More significant digits than a double can need to round correctly (767);
// beyond them only whether any further digit is non-zero counts.
constexpr std::size_t kKeptDigits = 780;
// Decimal exponents clamp here: far past where a double overflows or
// underflows, and far from overflowing an int.
constexpr int kExponentLimit = 100000;

// Reads characters of a number, skipping blanks, tabs, CR and LF.
class NumberReader {
 public:
  explicit NumberReader(std::string_view text) : text_(text) {}
  // The next character that is not skipped, or '\0' at the end.
  char Peek() {
    while (pos_ < text_.size() && IsSkipped(text_[pos_])) ++pos_;
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  void Take() { ++pos_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace

double LeadingNumericValue(std::string_view text) {
  NumberReader reader(text);
  bool negative = false;
  if (char c = reader.Peek(); c == '+' || c == '-') {
    negative = c == '-';
    reader.Take();
  }

  // The significant digits (leading zeros dropped) go to the front of
  // `buffer`; with the power of ten of the first of them the value is
  // 0.d1d2d3... x 10^point.
  std::array<char, kKeptDigits + 1 + 16> buffer;
  std::size_t kept = 0;
  bool sticky = false;  // a non-zero digit beyond the kept ones
  long point = 0;
  bool seen_point = false;
  for (char c = reader.Peek();; c = reader.Peek()) {
    if (c == '.' && !seen_point) {
      seen_point = true;
    } else if (IsDigit(c)) {
      if (kept == 0 && c == '0') {
        if (seen_point) --point;
      } else {
        if (kept < kKeptDigits) {
          buffer[kept++] = c;
        } else if (c != '0') {
          sticky = true;
        }
        if (!seen_point && point < kExponentLimit) ++point;
      }
    } else {
      break;
    }
    reader.Take();
    if (point < -kExponentLimit) point = -kExponentLimit;
  }

  long exponent = 0;
  if (char c = reader.Peek(); c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    reader.Take();
    bool exponent_negative = false;
    if (char s = reader.Peek(); s == '+' || s == '-') {
      exponent_negative = s == '-';
      reader.Take();
    }
    for (char d = reader.Peek(); IsDigit(d); d = reader.Peek()) {
      exponent = std::min<long>(exponent * 10 + (d - '0'), kExponentLimit);
      reader.Take();
    }
    if (exponent_negative) exponent = -exponent;
  }

  if (kept == 0) return 0.0;  // no digit, or only zeros, before the exponent
  const long magnitude = point + exponent;
  const double infinite = std::numeric_limits<double>::infinity();
  if (magnitude > 400) return negative ? -infinite : infinite;
  if (magnitude < -400) return negative ? -0.0 : 0.0;

  // "d1d2...dk[1]e<magnitude - k>" parses to the correctly rounded double;
  // the sticky 1 stands for the non-zero digits that were not kept.
  std::size_t size = kept;
  long scale = magnitude - static_cast<long>(kept);
  if (sticky) {
    buffer[size++] = '1';
    --scale;
  }
  buffer[size++] = 'e';
  char* end = std::to_chars(buffer.data() + size, buffer.data() + buffer.size(), scale).ptr;
  double value = 0.0;
  if (std::from_chars(buffer.data(), end, value).ec == std::errc::result_out_of_range) {
    value = magnitude > 0 ? infinite : 0.0;
  }
  return negative ? -value : value;
}

float RejectMark(std::string_view word, const RejectSet& reject_list) {
  const double value = LeadingNumericValue(word);
  float mark;
  if (std::fabs(value) > std::numeric_limits<float>::max()) {
    // Beyond single precision: an infinite mark of the same sign.
    mark = value > 0 ? -std::numeric_limits<float>::infinity()
                     : std::numeric_limits<float>::infinity();
  } else {
    mark = -static_cast<float>(value);
  }
  if (reject_list.Contains(word)) mark = -1.0f;
  return mark;
}

}  // namespace tamrix
