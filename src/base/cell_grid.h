// The console's 80x25 grid of character cells, and the two small interfaces
// through which the console reaches the outside: a display that shows the
// cells and a keyboard that queues key presses. The platform layer realises
// both (a terminal, a Windows console); tests use in-memory doubles.

#ifndef TAMRIX_BASE_CELL_GRID_H_
#define TAMRIX_BASE_CELL_GRID_H_

#include <array>
#include <cstdint>
#include <string>

namespace tamrix {

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;

// One character cell: a code page 437 character code and a DOS colour
// attribute (bits 0-3 foreground, bits 4-6 background, bit 7 blink).
struct Cell {
  std::uint8_t code = ' ';
  std::uint8_t attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Row-major, row 1 first: the cell of (row, column), both from 1, is at
// index (row - 1) * kScreenColumns + (column - 1).
using CellGrid = std::array<Cell, kScreenRows * kScreenColumns>;

constexpr int CellIndex(int row, int column) { return (row - 1) * kScreenColumns + (column - 1); }

// How soon Display::Present shows the cells: kMaySkip lets the display skip
// the frame to keep its frame rate down; kNow shows them at once.
enum class Presentation { kMaySkip, kNow };

// Where the cell grid is shown. The grid changes at once; the display
// decides when to show it.
class Display {
 public:
  virtual ~Display() = default;

  // Sounds the bell with the next frame shown. Bells between two frames
  // sound once.
  virtual void Bell() = 0;

  // The whole screen has been replaced (cleared): whatever the display
  // believes it shows is stale, and the next frame sends every cell.
  virtual void Invalidate() = 0;

  // Shows `cells`. With kMaySkip the display may skip the frame to keep
  // its frame rate down; it must show the latest cells eventually, at the
  // latest on the next call with kNow.
  virtual void Present(const CellGrid& cells, Presentation presentation) = 0;

  // Whether the next Present(cells, kMaySkip) may show the cells. After a no,
  // that call shows nothing, so the cells given to it need not be complete.
  virtual bool FrameDue() { return true; }
};

// A key as the pass reads it: P or p pauses, Space stops, any other key
// goes on. kNone: no key.
enum class Key : std::uint8_t { kNone, kPause, kStop, kOther };

// The key of a typed character (a code page 437 byte).
constexpr Key KeyOfCharacter(char c) {
  if (c == 'P' || c == 'p') return Key::kPause;
  return c == ' ' ? Key::kStop : Key::kOther;
}

// The keyboard queue.
class Keyboard {
 public:
  virtual ~Keyboard() = default;

  // Takes the oldest waiting key, or returns kNone at once when no key is
  // waiting.
  virtual Key Poll() = 0;

  // Waits for a key and takes it. Returns kNone when no key can come any
  // more (end of scripted input) or when a terminating signal arrived while
  // waiting.
  virtual Key Wait() = 0;

  // False once a poll can do nothing but return kNone, now and from then
  // on: no key can come any more (none is typed or scripted, or the input
  // ended) and no terminal is tended between keys.
  virtual bool KeysMayCome() const { return true; }
};

}  // namespace tamrix

#endif  // TAMRIX_BASE_CELL_GRID_H_
