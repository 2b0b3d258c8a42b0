// The 80x25 cells as a Windows console shows them without virtual-terminal
// processing: each cell is one UTF-16 character and the console attribute,
// which is the DOS attribute byte as it stands (bits 0-3 the foreground,
// 4-6 the background). The console has no blink: bit 7 is its bright
// background, so blinking text shows on a bright background instead.

#ifndef TAMRIX_PLATFORM_WINDOWS_CONSOLE_CELLS_H_
#define TAMRIX_PLATFORM_WINDOWS_CONSOLE_CELLS_H_

#include <windows.h>

#include "base/cell_grid.h"

namespace tamrix {

// The glyph of the cell's code page 437 code (0 and 255 blank) and its
// attribute byte.
CHAR_INFO ConsoleCellOf(const Cell& cell);

// The rows and columns (from 1, inclusive) that hold every cell that differs
// between `shown` and `cells`, within the first `rows` rows and `columns`
// columns; all of them when `shown` is not known. Empty when nothing differs.
struct CellArea {
  int top = 1;
  int left = 1;
  int bottom = 0;
  int right = 0;
  bool empty() const { return bottom < top || right < left; }
};
CellArea ChangedArea(const CellGrid& shown, bool known, const CellGrid& cells, int rows,
                     int columns);

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_WINDOWS_CONSOLE_CELLS_H_
