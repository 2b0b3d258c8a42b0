// Code page 437 as it is drawn: every cell code has one glyph, given in
// UTF-8. Codes 1-31 and 127 are the IBM graphic symbols (a smiling face,
// card suits, arrows, ...), never control characters; 0 and 255 are blanks.

#ifndef TAMRIX_TERMINAL_CP437_H_
#define TAMRIX_TERMINAL_CP437_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/cell_grid.h"

namespace tamrix {

// The UTF-8 text of the glyph of a code (1 to 3 bytes, never a control byte).
std::string_view Cp437Glyph(std::uint8_t code);

// Bytes as text: each byte's glyph in UTF-8, appended to `text`.
void AppendCp437Text(std::string_view bytes, std::string& text);

// The glyphs in UTF-8 as a table: code c's `lengths[c]` bytes, padded with
// zeros to four, so that a glyph can be copied whole.
struct Cp437Utf8Table {
  std::array<std::array<char, 4>, 256> bytes{};
  std::array<std::uint8_t, 256> lengths{};
};
const Cp437Utf8Table& Cp437Utf8();

// The Unicode code point of the glyph of a code (0 and 255 give U+0020).
char32_t Cp437CodePoint(std::uint8_t code);

// The code whose glyph is the code point, or -1 when code page 437 has none.
// Space maps to 32.
int Cp437FromCodePoint(char32_t code_point);

// The character a byte of a name (a path, a variable's value, a typed key)
// stands for: ASCII as it is, 255 the no-break space U+00A0, the others the
// code point of their glyph.
char32_t Cp437NameCharacter(std::uint8_t byte);

// The byte of a name that stands for a character (see Cp437NameCharacter),
// or -1 when code page 437 has none.
int Cp437NameByte(char32_t character);

// The code shows as a blank: space, 0 and 255.
constexpr bool IsBlankCode(std::uint8_t code) { return code == ' ' || code == 0 || code == 255; }

// A printable ASCII character standing for the glyph, for terminals whose
// locale is not UTF-8: box drawing as + - |, accented letters as their base
// letter, the rest as a near shape or '?'.
char Cp437Ascii(std::uint8_t code);

// The screen as 25 lines of text, each ending in a line feed, with trailing
// blanks removed: the glyphs in UTF-8, or without `utf8` as their ASCII
// stand-ins.
std::string ScreenText(const CellGrid& cells, bool utf8);

// The headless dump of the final screen: its 25 lines in UTF-8.
std::string ScreenDump(const CellGrid& cells);

}  // namespace tamrix

#endif  // TAMRIX_TERMINAL_CP437_H_
