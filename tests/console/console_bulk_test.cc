// The console writes a piece of text (and a run of one code) by the fit
// rule for the whole piece. Here it is held against a console that writes
// one character at a time, over random pieces from random positions,
// colours and screens.

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "console/console.h"
#include "support/memory_terminal.h"

namespace tamrix {
namespace {

// A second console that writes every piece one character at a time: the fit
// rule, then PutCode for each character.
struct OneAtATime {
  void Print(const std::string& text) {
    if (text.empty()) return;
    const int room = kScreenColumns + 1 - console.Column();
    if (console.Column() != 1 && text.size() > static_cast<std::size_t>(room)) console.EndLine();
    for (char c : text) console.PutCode(static_cast<std::uint8_t>(c));
  }

  MemoryTerminal terminal;
  Console console{terminal, terminal};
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

void ExpectSame(const Console& console, const MemoryTerminal& terminal, const OneAtATime& model,
                const std::string& piece, int step) {
  ASSERT_EQ(console.Row(), model.console.Row()) << "step " << step;
  ASSERT_EQ(console.Column(), model.console.Column()) << "step " << step;
  ASSERT_EQ(terminal.bells, model.terminal.bells) << "step " << step;
  ASSERT_EQ(terminal.invalidations, model.terminal.invalidations) << "step " << step;
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i) {
    ASSERT_EQ(console.Cells()[i], model.console.Cells()[i])
        << "step " << step << ", row " << i / kScreenColumns + 1 << ", column "
        << i % kScreenColumns + 1 << ", after a piece of " << piece.size() << " characters";
  }
}

TEST(ConsoleBulkTest, PiecesWriteWhatOneCharacterAtATimeWrites) {
  std::mt19937 random(1994);
  for (int round = 0; round < 300; ++round) {
    MemoryTerminal terminal;
    Console console(terminal, terminal);
    OneAtATime model;
    for (int step = 0; step < 60; ++step) {
      // Now and then another colour or cursor position; column 80 and rows
      // 24 and 25 often, where wrapping, scrolling and the fit rule meet.
      const unsigned choice = random() % 8;
      if (choice == 0) {
        const int foreground = static_cast<int>(random() % 32);
        const int background = static_cast<int>(random() % 16);
        console.SetColour(foreground, background);
        model.console.SetColour(foreground, background);
      } else if (choice == 1) {
        static constexpr std::array<int, 6> kRows = {1, 7, 19, 23, 24, 25};
        static constexpr std::array<int, 6> kColumns = {1, 2, 40, 73, 79, 80};
        const int row = random() % 2 ? kRows[random() % kRows.size()]
                                     : static_cast<int>(1 + random() % kScreenRows);
        const int column = random() % 2 ? kColumns[random() % kColumns.size()]
                                        : static_cast<int>(1 + random() % kScreenColumns);
        console.MoveCursor(row, column);
        model.console.MoveCursor(row, column);
      }
      const std::string piece = RandomPiece(random);
      // A run of one character goes out as a run.
      if (!piece.empty() && piece.find_first_not_of(piece[0]) == std::string::npos) {
        console.PrintRun(static_cast<std::uint8_t>(piece[0]), piece.size());
      } else {
        console.PrintText(piece);
      }
      model.Print(piece);
      ExpectSame(console, terminal, model, piece, step);
      if (HasFatalFailure()) return;
    }
  }
}

}  // namespace
}  // namespace tamrix
