#include "console/numbers.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace tamrix {
namespace {

constexpr std::uint32_t kPowersOfTen[] = {1,      10,      100,      1000,      10000,
                                          100000, 1000000, 10000000, 100000000, 1000000000};

int DigitCount(std::uint32_t n) {
  int count = 1;
  while (count < 10 && n >= kPowersOfTen[count]) ++count;
  return count;
}

// The magnitude `magnitude` (finite, above zero) rounded to 7 significant
// digits, halves of its exact binary value rounded up: the digits as a whole
// number of at most 7 digits, and `places` the number of digits before the
// decimal point.
std::uint32_t SignificantDigits(double magnitude, int& places) {
  // The exact decimal expansion of any single-precision value has fewer than
  // 120 significant digits, so this text is exact, not rounded: "d.ddd...e-XX".
  char text[160];
  auto result =
      std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 120);
  const char* exponent = text + 2;
  while (exponent < result.ptr && *exponent != 'e') ++exponent;
  int power = 0;
  std::from_chars(exponent + (exponent[1] == '+' ? 2 : 1), result.ptr, power);
  places = power + 1;
  std::uint32_t digits = static_cast<std::uint32_t>(text[0] - '0');
  for (int i = 2; i < 8; ++i) digits = digits * 10 + static_cast<std::uint32_t>(text[i] - '0');
  if (text[8] >= '5') ++digits;
  if (digits == kPowersOfTen[7]) {
    digits = kPowersOfTen[6];
    ++places;
  }
  return digits;
}

}  // namespace

int PutDigits(std::uint32_t n, char* out) {
  int count = DigitCount(n);
  for (int i = count - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  return count;
}

int FormatNumber(float value, char* out) {
  char* p = out;
  *p++ = value < 0 ? '-' : ' ';
  double magnitude = std::fabs(static_cast<double>(value));
  if (std::isnan(magnitude) || std::isinf(magnitude)) {
    std::memcpy(p, std::isnan(magnitude) ? "NAN" : "INF", 3);
    return static_cast<int>(p + 3 - out);
  }

  char digits[10];  // room for any 32-bit number, though at most 7 are kept
  int count = 1;    // k, the significant digits kept
  int places = 1;   // P, the digits before the decimal point
  if (magnitude == 0) {
    digits[0] = '0';
  } else {
    count = PutDigits(SignificantDigits(magnitude, places), digits);
    while (count > 1 && digits[count - 1] == '0') --count;
  }

  int shift = places - count;
  if (places <= 7 && shift >= -7 && shift <= 7) {
    if (places >= count) {
      std::memcpy(p, digits, static_cast<std::size_t>(count));
      p += count;
      std::memset(p, '0', static_cast<std::size_t>(shift));
      p += shift;
    } else if (places > 0) {
      std::memcpy(p, digits, static_cast<std::size_t>(places));
      p += places;
      *p++ = '.';
      std::memcpy(p, digits + places, static_cast<std::size_t>(count - places));
      p += count - places;
    } else {
      *p++ = '.';
      std::memset(p, '0', static_cast<std::size_t>(-places));
      p += -places;
      std::memcpy(p, digits, static_cast<std::size_t>(count));
      p += count;
    }
  } else {
    *p++ = digits[0];
    if (count > 1) {
      *p++ = '.';
      std::memcpy(p, digits + 1, static_cast<std::size_t>(count - 1));
      p += count - 1;
    }
    int exponent = places - 1;
    *p++ = 'E';
    *p++ = exponent < 0 ? '-' : '+';
    if (exponent < 0) exponent = -exponent;
    if (exponent < 10) *p++ = '0';
    p += PutDigits(static_cast<std::uint32_t>(exponent), p);
  }
  return static_cast<int>(p - out);
}

std::string NumberText(float value) {
  char text[kNumberTextRoom];
  return std::string(text, static_cast<std::size_t>(FormatNumber(value, text)));
}

}  // namespace tamrix
