#include "terminal/cp437.h"

#include <array>

#include "terminal/utf8.h"

namespace tamrix {
namespace {

constexpr char32_t kNoBreakSpace = 0xA0;

// Code points of the glyphs of codes 0-255.
// clang-format off
constexpr std::array<char32_t, 256> kCodePoints = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 0
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 16
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
    ' ', '!', '"', '#', '$', '%', '&', '\'', '(', ')', '*', '+', ',', '-', '.', '/',
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ':', ';', '<', '=', '>', '?',
    '@', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',
    'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '[', '\\', ']', '^', '_',
    '`', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',
    'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '{', '|', '}', '~', 0x2302,
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 128
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 144
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 160
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 176
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 192
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 208
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 224
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 240
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,
};
// clang-format on

constexpr Cp437Utf8Table MakeGlyphTable() {
  Cp437Utf8Table table;
  for (int code = 0; code < 256; ++code) {
    char bytes[4] = {};
    const int length = EncodeUtf8(kCodePoints[code], bytes);
    for (int i = 0; i < length; ++i) table.bytes[code][i] = bytes[i];
    table.lengths[code] = static_cast<std::uint8_t>(length);
  }
  return table;
}

constexpr Cp437Utf8Table kGlyphs = MakeGlyphTable();

// ASCII stand-ins for codes 0-31 and 127-255.
constexpr char kAsciiLow[33] = " ..vvvv.o.o.....><|!PS_|^v><L-^v";
constexpr char kAsciiHigh[130] =
    "^"                  // 127
    "CueaaaaceeeiiiAA"   // 128
    "EaAooouuyOUcLYPf"   // 144
    "aiounNao?--24!<>"   // 160
    "###|++++++|+++++"   // 176
    "++++-+++++++=+=+"   // 192
    "+++++++++++#####"   // 208
    "aBGpSsmtFTOd8fen"   // 224
    "=+><()/=o..Vn2# ";  // 240
static_assert(sizeof(kAsciiLow) == 33 && sizeof(kAsciiHigh) == 130);

}  // namespace

std::string_view Cp437Glyph(std::uint8_t code) {
  return std::string_view(kGlyphs.bytes[code].data(), kGlyphs.lengths[code]);
}

const Cp437Utf8Table& Cp437Utf8() { return kGlyphs; }

char32_t Cp437CodePoint(std::uint8_t code) { return kCodePoints[code]; }

int Cp437FromCodePoint(char32_t code_point) {
  if (code_point == 0x20) return 0x20;
  for (int code = 1; code < 255; ++code) {
    if (kCodePoints[code] == code_point) return code;
  }
  return -1;
}

char32_t Cp437NameCharacter(std::uint8_t byte) {
  if (byte < 128) return byte;
  if (byte == 255) return kNoBreakSpace;
  return kCodePoints[byte];
}

int Cp437NameByte(char32_t character) {
  if (character < 128) return static_cast<int>(character);
  if (character == kNoBreakSpace) return 255;
  return Cp437FromCodePoint(character);
}

char Cp437Ascii(std::uint8_t code) {
  if (code < 32) return kAsciiLow[code];
  if (code < 127) return static_cast<char>(code);
  return kAsciiHigh[code - 127];
}

std::string ScreenText(const CellGrid& cells, bool utf8) {
  std::string out;
  out.reserve(kScreenRows * (kScreenColumns * 3 + 1));
  for (int row = 1; row <= kScreenRows; ++row) {
    int last = kScreenColumns;
    while (last > 0) {
      std::uint8_t code = cells[CellIndex(row, last)].code;
      if (!IsBlankCode(code)) break;
      --last;
    }
    for (int column = 1; column <= last; ++column) {
      const std::uint8_t code = cells[CellIndex(row, column)].code;
      if (utf8) {
        out += Cp437Glyph(code);
      } else {
        out += Cp437Ascii(code);
      }
    }
    out += '\n';
  }
  return out;
}

std::string ScreenDump(const CellGrid& cells) { return ScreenText(cells, true); }

void AppendCp437Text(std::string_view bytes, std::string& text) {
  for (char c : bytes) text += Cp437Glyph(static_cast<std::uint8_t>(c));
}

}  // namespace tamrix
