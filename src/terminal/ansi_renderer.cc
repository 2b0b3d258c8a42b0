#include "terminal/ansi_renderer.h"

#include <algorithm>
#include <array>

#include "base/ascii_case.h"
#include "terminal/cp437.h"

namespace tamrix {
namespace {

// The ANSI colour number of each DOS colour 0-7.
constexpr std::array<int, 8> kAnsiColour = {0, 4, 2, 6, 1, 5, 3, 7};

void AppendNumber(int n, std::string& out) { out += std::to_string(n); }

void AppendPosition(int row, int column, std::string& out) {
  out += "\x1b[";
  AppendNumber(row, out);
  out += ';';
  AppendNumber(column, out);
  out += 'H';
}

}  // namespace

std::string SgrSequence(std::uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  std::string out = "\x1b[0;";
  if (attribute & 0x80) out += "5;";
  AppendNumber((foreground < 8 ? 30 : 90) + kAnsiColour[foreground & 7], out);
  out += ';';
  AppendNumber(40 + kAnsiColour[background], out);
  out += 'm';
  return out;
}

void RenderFrame(const CellGrid& cells, const TerminalShape& shape, FrontScreen& front,
                 std::string& out) {
  const int terminal_rows = shape.rows > 0 ? shape.rows : kScreenRows;
  const int terminal_columns = shape.columns > 0 ? shape.columns : kScreenColumns;
  const int rows = std::min(terminal_rows, kScreenRows);
  const int columns = std::min(terminal_columns, kScreenColumns);
  if (!front.known) {
    out += "\x1b[0m\x1b[2J";
    front.attribute = -1;
  }
  // Where the terminal's cursor stands after the last cell sent; 0 when it
  // must be placed (unknown, or waiting at the right edge to wrap).
  int cursor_row = 0;
  int cursor_column = 0;
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const int index = CellIndex(row, column);
      const Cell& cell = cells[index];
      if (front.known && cell == front.cells[index]) continue;
      if (row != cursor_row || column != cursor_column) AppendPosition(row, column, out);
      if (cell.attribute != front.attribute) {
        out += SgrSequence(cell.attribute);
        front.attribute = cell.attribute;
      }
      if (shape.utf8) {
        out += Cp437Glyph(cell.code);
      } else {
        out += Cp437Ascii(cell.code);
      }
      cursor_row = row;
      cursor_column = column == terminal_columns ? 0 : column + 1;
    }
  }
  front.cells = cells;
  front.known = true;
}

std::string LeaveSequence(int rows) {
  std::string out = "\x1b[0m\x1b[?25h";
  if (rows <= 0 || rows >= kScreenRows) {
    AppendPosition(kScreenRows, 1, out);
  } else {
    AppendPosition(rows, 1, out);
    out += "\r\n";
  }
  return out;
}

void StreamPosition::Step(unsigned char byte) {
  switch (state_) {
    case State::kGround:
      if (byte == 0x1B) {
        state_ = State::kEscape;
      } else if (byte >= 0xC0) {
        state_ = State::kCharacter;
        continuations_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
      }
      break;
    case State::kEscape:
      // CSI goes on to its final byte; any other escape is two bytes long.
      state_ = byte == '[' ? State::kSequence : State::kGround;
      break;
    case State::kSequence:
      if (byte >= 0x40 && byte <= 0x7E) state_ = State::kGround;
      break;
    case State::kCharacter:
      if ((byte & 0xC0) != 0x80 || --continuations_ == 0) state_ = State::kGround;
      break;
  }
}

void StreamPosition::Take(std::string_view bytes) {
  for (const char byte : bytes) Step(static_cast<unsigned char>(byte));
}

std::size_t StreamPosition::Rest(std::string_view rest) const {
  StreamPosition ahead = *this;
  std::size_t n = 0;
  while (ahead.state_ != State::kGround && n < rest.size()) {
    ahead.Step(static_cast<unsigned char>(rest[n]));
    ++n;
  }
  return n;
}

bool LocaleIsUtf8(std::string_view lc_all, std::string_view lc_ctype, std::string_view lang) {
  std::string_view name = !lc_all.empty() ? lc_all : !lc_ctype.empty() ? lc_ctype : lang;
  std::string lower(name);
  for (char& c : lower) c = AsciiLower(c);
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

bool LostCells(const CellGrid& cells, const TerminalShape& shape) {
  const int rows = shape.rows > 0 ? std::min(shape.rows, kScreenRows) : kScreenRows;
  const int columns = shape.columns > 0 ? std::min(shape.columns, kScreenColumns) : kScreenColumns;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      if (row <= rows && column <= columns) continue;
      const Cell& cell = cells[CellIndex(row, column)];
      if (!IsBlankCode(cell.code) || (cell.attribute & 0x70) != 0) return true;
    }
  }
  return false;
}

}  // namespace tamrix
