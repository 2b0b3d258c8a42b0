// The numbers the console prints, as text.

#ifndef TAMRIX_CONSOLE_NUMBERS_H_
#define TAMRIX_CONSOLE_NUMBERS_H_

#include <cmath>
#include <cstdint>
#include <string>

namespace tamrix {

// The longest number text: "-1.234568E+07".
inline constexpr int kNumberTextRoom = 16;

// The text of a printed number: "-" or a space, then the magnitude to 7
// significant digits (halves rounded up, trailing zeros dropped) in fixed
// notation when it has at most 7 digits before the point and lies within 7
// places of it, else as d.dddddE+XX. 0.5 is " .5", 12345678 " 1.234568E+07".
std::string NumberText(float value);

// Writes the text of NumberText(value) at `out` (room for kNumberTextRoom
// characters); returns its length.
int FormatNumber(float value, char* out);

// Writes the decimal digits of `n` at `out`; returns their number.
int PutDigits(std::uint32_t n, char* out);

// x rounded to the nearest whole number, halves to the even neighbour (the
// default rounding mode).
inline int RoundHalfEven(double x) { return static_cast<int>(std::nearbyint(x)); }

}  // namespace tamrix

#endif  // TAMRIX_CONSOLE_NUMBERS_H_
