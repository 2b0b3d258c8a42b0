#include "console/console.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/failure.h"

namespace tamrix {

namespace {

constexpr int kWindowRows = 24;  // rows 1-24 scroll; row 25 never does

}  // namespace

Console::Console(Display& display, Keyboard& keyboard) : display_(display), keyboard_(keyboard) {}

void Console::ClearScreen() {
  Blank(0, kScreenRows * kScreenColumns);
  row_ = 1;
  column_ = 1;
  display_.Invalidate();
}

void Console::CursorOutOfRange(int row, int column) {
  throw Failure("screen: cursor position row " + std::to_string(row) + ", column " +
                std::to_string(column) + " is outside the screen");
}

void Console::ColourOutOfRange(int foreground, int background) {
  throw Failure("screen: colour " + std::to_string(foreground) + " on " +
                std::to_string(background) +
                " is outside the palette (foreground 0-31, background 0-15)");
}

void Console::PrintNumber(float value) {
  char text[kNumberTextRoom + 1];
  int length = FormatNumber(value, text);
  text[length++] = ' ';
  WritePiece(std::string_view(text, static_cast<std::size_t>(length)));
}

void Console::PrintNumberText(float value) {
  char text[kNumberTextRoom];
  const int length = FormatNumber(value, text);
  WritePiece(std::string_view(text, static_cast<std::size_t>(length)));
}

void Console::PrintPercentDone(float value) {
  // Callers give 0-100: at most three digits, right-aligned in three columns.
  const auto whole = static_cast<std::uint32_t>(std::floor(static_cast<double>(value) + 0.5));
  char text[9] = {' ', ' ', ' ', '%', ' ', 'D', 'o', 'n', 'e'};
  char digits[3];
  const int length = PutDigits(whole, digits);
  std::memcpy(text + 3 - length, digits, static_cast<std::size_t>(length));
  WritePiece(std::string_view(text, sizeof text));
  EndLine();
}

Key Console::PollKey() {
  display_.Present(cells_, Presentation::kMaySkip);
  return keyboard_.Poll();
}

Key Console::WaitKey() {
  display_.Present(cells_, Presentation::kNow);
  return keyboard_.Wait();
}

void Console::Present() { display_.Present(cells_, Presentation::kNow); }

void Console::WritePiece(std::string_view piece) {
  if (PieceGoesOnNextRow(static_cast<std::size_t>(column_), piece.size())) EndLine();
  for (const char c : piece) PutCode(static_cast<std::uint8_t>(c));
}

void Console::PrintRun(std::uint8_t code, std::size_t count) {
  if (count == 0) return;
  if (PieceGoesOnNextRow(static_cast<std::size_t>(column_), count)) EndLine();
  for (std::size_t i = 0; i < count; ++i) PutCode(code);
}

void Console::Blank(int first, int count) {
  Cell blank{' ', attribute_};
  for (int i = first; i < first + count; ++i) cells_[i] = blank;
}

void Console::EndLine() {
  column_ = 1;
  if (row_ < kWindowRows) {
    ++row_;
  } else if (row_ == kWindowRows) {
    std::copy(cells_.begin() + kScreenColumns, cells_.begin() + kWindowRows * kScreenColumns,
              cells_.begin());
    Blank(CellIndex(kWindowRows, 1), kScreenColumns);
  }
  // On row 25, outside the window, the cursor stays on its row.
}

void Console::PutGlyph(std::uint8_t code) {
  if (column_ > kScreenColumns) EndLine();
  cells_[CellIndex(row_, column_)] = Cell{code, attribute_};
  ++column_;
}

void Console::PutCode(std::uint8_t code) {
  switch (code) {
    case 7:
      display_.Bell();
      break;
    case 9:
      do {
        PutGlyph(' ');
      } while ((column_ - 1) % 8 != 0);
      break;
    case 10:
    case 13:
      EndLine();
      break;
    case 11:
      row_ = 1;
      column_ = 1;
      break;
    case 12:
      Blank(0, kWindowRows * kScreenColumns);
      row_ = 1;
      column_ = 1;
      break;
    case 28:  // right; from the right edge to column 1 of the next row
      if (column_ < kScreenColumns) {
        ++column_;
      } else if (row_ < kWindowRows) {
        ++row_;
        column_ = 1;
      }
      break;
    case 29:  // left; from column 1 to column 80 of the row above
      if (column_ > 1) {
        --column_;
      } else if (row_ > 1) {
        --row_;
        column_ = kScreenColumns;
      }
      break;
    case 30:  // up
      if (row_ > 1) --row_;
      break;
    case 31:  // down
      if (row_ < kWindowRows) ++row_;
      break;
    default:
      PutGlyph(code);
      break;
  }
}

}  // namespace tamrix
