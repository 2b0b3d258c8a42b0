#include "platform/windows/console_cells.h"

#include <algorithm>

#include "terminal/cp437.h"

namespace tamrix {

CHAR_INFO ConsoleCellOf(const Cell& cell) {
  // Every glyph of the code page lies in the Basic Multilingual Plane.
  return {{static_cast<wchar_t>(Cp437CodePoint(cell.code))}, cell.attribute};
}

CellArea ChangedArea(const CellGrid& shown, bool known, const CellGrid& cells, int rows,
                     int columns) {
  rows = std::clamp(rows, 0, kScreenRows);
  columns = std::clamp(columns, 0, kScreenColumns);
  CellArea area;
  if (!known) {
    area.bottom = rows;
    area.right = columns;
    return area;
  }
  area.top = rows + 1;
  area.left = columns + 1;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const int index = CellIndex(row, column);
      if (shown[index] == cells[index]) continue;
      area.top = std::min(area.top, row);
      area.bottom = std::max(area.bottom, row);
      area.left = std::min(area.left, column);
      area.right = std::max(area.right, column);
    }
  }
  return area;
}

}  // namespace tamrix
