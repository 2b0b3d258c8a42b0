// The text console: the 25x80 screen model of a DOS colour text display and
// the operations the program writes it with.
//
// Rows and columns count from 1. Rows 1-24 are the text window: line ends
// and wrapping scroll only those rows; row 25 is never scrolled. The cursor
// column may be 81 ("past the right edge") after a character was written in
// column 80; the wrap to the next row happens only when the next glyph comes.
//
// Colours are the 16 DOS colours; a foreground of 16-31 is the colour less 16,
// blinking; only the low three bits of the background reach the attribute.
//
// The model is updated at once by every operation; the Display is told about
// bells and clears, and shown the cells when a key is polled or waited for
// (and whenever Present is called).

#ifndef TAMRIX_CONSOLE_CONSOLE_H_
#define TAMRIX_CONSOLE_CONSOLE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/cell_grid.h"
#include "console/numbers.h"

namespace tamrix {

class Console {
 public:
  // Starts with blank cells in colour 7 on 0, the cursor at row 1, column 1.
  Console(Display& display, Keyboard& keyboard);

  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Every cell of all 25 rows becomes a space in the current attribute; the
  // cursor goes to row 1, column 1.
  void ClearScreen();

  // Row 1-25, column 1-80; anything else throws Failure and changes nothing.
  inline void MoveCursor(int row, int column);

  // Foreground 0-31, background 0-15; anything else throws Failure and
  // changes nothing. The one-argument form keeps the background.
  void SetColour(int foreground) { SetColour(foreground, background_); }
  inline void SetColour(int foreground, int background);

  // Writes `text` as one piece: if it is longer than the room left in the
  // row and the cursor is not in column 1, a line end comes first. Control
  // codes 7, 9-13 and 28-31 act instead of being written.
  void PrintText(std::string_view text) { WritePiece(text); }

  // PrintText of `count` times the character `code`, without the text
  // (the panel's blanking).
  void PrintRun(std::uint8_t code, std::size_t count);

  // Column 1 of the next row, scrolling rows 1-24 up on row 24.
  void EndLine();

  // NumberText(value) and one space, as one piece.
  void PrintNumber(float value);
  // NumberText(value) alone, as one piece.
  void PrintNumberText(float value);

  // The value rounded half up to a whole number, right-aligned in three
  // columns, "% Done", then a line end.
  void PrintPercentDone(float value);

  // The oldest waiting key, or the empty text; never waits. Shows the
  // screen first (the display may skip the frame to cap its rate).
  Key PollKey();

  // Whether the next poll may show the screen (see Display::FrameDue).
  bool FrameDue() { return display_.FrameDue(); }

  // See Keyboard::KeysMayCome.
  bool KeysMayCome() const { return keyboard_.KeysMayCome(); }

  // Shows the screen at once, then waits for a key (see Keyboard::Wait).
  Key WaitKey();

  // Shows the screen at once.
  void Present();

  // One character of a piece, without the fit rule: a glyph (after a line
  // end when the cursor is past the right edge) or a code that acts. Every
  // piece is the fit rule and then this, character by character.
  void PutCode(std::uint8_t code);

  const CellGrid& Cells() const { return cells_; }
  Cell CellAt(int row, int column) const { return cells_[CellIndex(row, column)]; }
  int Row() const { return row_; }
  int Column() const { return column_; }
  int Foreground() const { return foreground_; }
  int Background() const { return background_; }
  std::uint8_t Attribute() const { return attribute_; }

 private:
  // The fit rule, then every character of `piece`.
  void WritePiece(std::string_view piece);
  [[noreturn]] static void ColourOutOfRange(int foreground, int background);
  [[noreturn]] static void CursorOutOfRange(int row, int column);
  // Cells [first, first + count) become spaces in the current attribute.
  void Blank(int first, int count);
  void PutGlyph(std::uint8_t code);

  Display& display_;
  Keyboard& keyboard_;
  CellGrid cells_{};
  int row_ = 1;
  int column_ = 1;
  int foreground_ = 7;
  int background_ = 0;
  std::uint8_t attribute_ = 0x07;
};

// The fit rule: a piece of `size` characters that would not fit in the rest
// of the row starts on the next one, unless the cursor is at column 1.
constexpr bool PieceGoesOnNextRow(std::size_t column, std::size_t size) {
  return column != 1 && size > kScreenColumns + 1 - column;
}

// The attribute byte of a colour pair: foreground mod 16, background mod 8 in
// bits 4-6, bit 7 when the foreground is 16 or more.
constexpr std::uint8_t ColourAttribute(int foreground, int background) {
  return static_cast<std::uint8_t>((foreground & 0x0F) | ((background & 0x07) << 4) |
                                   (foreground >= 16 ? 0x80 : 0));
}

inline void Console::MoveCursor(int row, int column) {
  if (row < 1 || row > kScreenRows || column < 1 || column > kScreenColumns) {
    CursorOutOfRange(row, column);
  }
  row_ = row;
  column_ = column;
}

inline void Console::SetColour(int foreground, int background) {
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15) {
    ColourOutOfRange(foreground, background);
  }
  foreground_ = foreground;
  background_ = background;
  attribute_ = ColourAttribute(foreground, background);
}

}  // namespace tamrix

#endif  // TAMRIX_CONSOLE_CONSOLE_H_
