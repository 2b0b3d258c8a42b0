// The console writes plain glyphs several at a time, runs of one glyph row
// by row and short pieces with overlapping loads. Here it is held against a
// model that does every character on its own, over random pieces from random
// positions, colours and screens.

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "console/console.h"
#include "support/memory_terminal.h"

namespace tamrix {
namespace {

// The console one character at a time, as its behaviour is defined.
struct ModelConsole {
  ScreenCells cells{};
  int row = 1;
  int column = 1;
  std::uint8_t attribute = 0x07;
  int bells = 0;

  void Blank(int first, int count) {
    for (int i = first; i < first + count; ++i) cells[i] = Cell{' ', attribute};
  }
  void LineEnd() {
    column = 1;
    if (row < 24) {
      ++row;
    } else if (row == 24) {
      for (int i = 0; i < 23 * kScreenColumns; ++i) cells[i] = cells[i + kScreenColumns];
      Blank(CellIndex(24, 1), kScreenColumns);
    }
  }
  void Glyph(std::uint8_t code) {
    if (column > kScreenColumns) LineEnd();
    cells[CellIndex(row, column)] = Cell{code, attribute};
    ++column;
  }
  void Character(std::uint8_t code) {
    switch (code) {
      case 7:
        ++bells;
        break;
      case 9:
        do {
          Glyph(' ');
        } while ((column - 1) % 8 != 0);
        break;
      case 10:
      case 13:
        LineEnd();
        break;
      case 11:
        row = 1;
        column = 1;
        break;
      case 12:
        Blank(0, 24 * kScreenColumns);
        row = 1;
        column = 1;
        break;
      case 28:
        if (column < kScreenColumns) {
          ++column;
        } else if (row < 24) {
          ++row;
          column = 1;
        }
        break;
      case 29:
        if (column > 1) {
          --column;
        } else if (row > 1) {
          --row;
          column = kScreenColumns;
        }
        break;
      case 30:
        if (row > 1) --row;
        break;
      case 31:
        if (row < 24) ++row;
        break;
      default:
        Glyph(code);
    }
  }
  void Print(const std::string& text) {
    if (text.empty()) return;
    if (column != 1 && text.size() > static_cast<std::size_t>(kScreenColumns + 1 - column)) {
      LineEnd();
    }
    for (char c : text) Character(static_cast<std::uint8_t>(c));
  }
};

// Pieces of the shapes the bulk paths tell apart: short plain text, short
// text with a low code somewhere, long plain text, long runs of one glyph
// (the panel blanking among them), runs broken by one other character, and
// single characters, acting or not.
std::string RandomPiece(std::mt19937& random) {
  auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  auto glyph = [&]() -> char {
    switch (below(4)) {
      case 0:
        return static_cast<char>(128 + below(128));
      case 1:
        return ' ';
      default:
        return static_cast<char>(32 + below(95));
    }
  };
  auto any = [&]() -> char { return below(3) == 0 ? static_cast<char>(below(32)) : glyph(); };
  std::string piece;
  switch (below(6)) {
    case 0:  // short plain
      for (int n = 1 + below(17); n > 0; --n) piece += glyph();
      break;
    case 1:  // short with a low code
      for (int n = 1 + below(17); n > 0; --n) piece += glyph();
      piece[below(static_cast<int>(piece.size()))] = static_cast<char>(below(32));
      break;
    case 2:  // long plain
      for (int n = 17 + below(200); n > 0; --n) piece += glyph();
      break;
    case 3: {  // one glyph repeated, sometimes broken once
      const int length = below(3) == 0 ? 1000 : 2 + below(1200);
      piece.assign(static_cast<std::size_t>(length), glyph());
      if (below(3) == 0) piece[below(length)] = any();
      break;
    }
    case 4:  // mixed
      for (int n = 1 + below(120); n > 0; --n) piece += any();
      break;
    default:  // one character
      piece = std::string(1, any());
  }
  return piece;
}

void ExpectSame(const Console& console, const ModelConsole& model, const MemoryTerminal& terminal,
                const std::string& piece, int step) {
  ASSERT_EQ(console.row(), model.row) << "step " << step;
  ASSERT_EQ(console.column(), model.column) << "step " << step;
  ASSERT_EQ(terminal.bells, model.bells) << "step " << step;
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i) {
    ASSERT_EQ(console.cells()[i], model.cells[i])
        << "step " << step << ", row " << i / kScreenColumns + 1 << ", column "
        << i % kScreenColumns + 1 << ", after a piece of " << piece.size() << " characters";
  }
}

TEST(ConsoleBulkTest, PiecesWriteWhatOneCharacterAtATimeWrites) {
  std::mt19937 random(1994);
  for (int round = 0; round < 300; ++round) {
    MemoryTerminal terminal;
    Console console(terminal, terminal);
    ModelConsole model;
    for (int step = 0; step < 60; ++step) {
      // Now and then another colour or cursor position; column 80 and rows
      // 24 and 25 often, where wrapping, scrolling and the fit rule meet.
      const unsigned choice = random() % 8;
      if (choice == 0) {
        const int foreground = static_cast<int>(random() % 32);
        const int background = static_cast<int>(random() % 16);
        console.SetColour(foreground, background);
        model.attribute = ColourAttribute(foreground, background);
      } else if (choice == 1) {
        static constexpr std::array<int, 6> kRows = {1, 7, 19, 23, 24, 25};
        static constexpr std::array<int, 6> kColumns = {1, 2, 40, 73, 79, 80};
        const int row = random() % 2 ? kRows[random() % kRows.size()]
                                     : static_cast<int>(1 + random() % kScreenRows);
        const int column = random() % 2 ? kColumns[random() % kColumns.size()]
                                        : static_cast<int>(1 + random() % kScreenColumns);
        console.MoveCursor(row, column);
        model.row = row;
        model.column = column;
      }
      const std::string piece = RandomPiece(random);
      console.PrintText(piece);
      model.Print(piece);
      ExpectSame(console, model, terminal, piece, step);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace tamrix
