#include "console/console.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "support/failure_of.h"
#include "support/memory_terminal.h"

namespace tamrix {
namespace {

// Gathers the 80 character codes of a row, counted from 1, and leaves the attributes out. The cast
// to char lets codes from 128 up compare equal to the chars of an expected string.
std::string Row(const Console& console, int row) {
  std::string text;
  for (int column = 1; column <= kScreenColumns; ++column) {
    text += static_cast<char>(console.CellAt(row, column).code);
  }
  return text;
}

// `start`, then `rest` up to column 80.
std::string Line(const std::string& start, char rest) {
  // `start` may hold at most 80 characters. The subtraction is unsigned, so a longer one would
  // wrap to a huge count and the string constructor would throw.
  return start + std::string(kScreenColumns - start.size(), rest);
}

std::string Repeat(int count, char code) { return std::string(count, code); }

// Row r holds 80 times the letter 'A' + r - 1 (row 25: 'Y'), so that every
// cell a case blanks, writes or scrolls shows.
void FillRows(Console& console) {
  for (int row = 1; row <= kScreenRows; ++row) {
    // Each row ends with the cursor at column 81. Placing the cursor afresh drops that held-back
    // wrap, so row 25 can be filled without a scroll.
    console.MoveCursor(row, 1);
    console.PrintText(Repeat(kScreenColumns, static_cast<char>('A' + row - 1)));
  }
  // Homes the cursor, so a case that did not place it would start from a known position.
  console.MoveCursor(1, 1);
}

struct Placement {
  const char* name;
  // A std::function rather than a function pointer, because the case with glyph_controls captures
  // a string.
  std::function<void(Console&)> act;
  int row;
  // May be 81, when the row is full and the wrap has not happened yet.
  int column;
  std::vector<std::pair<int, std::string>> rows;  // rows checked, whole
  int bells = 0;
};

TEST(ConsoleTest, WhereTextLands) {
  // An initializer list, so that the leading NUL counts as a character. It leaves out the codes
  // that act: 7, 9 to 13 and 28 to 31. The 26 glyphs written from column 1 leave the cursor at
  // column 27.
  const std::string glyph_controls = {0,  1,  2,  3,  4,  5,  6,  8,  14, 15, 16,  17,     18,
                                      19, 20, 21, 22, 23, 24, 25, 26, 27, 32, 127, '\x80', '\xFF'};
  const std::vector<Placement> cases = {
      {"piece fits the rest of the row exactly",
       [](Console& c) {
         // From column 71 there is room for 80 - 71 + 1 = 10 characters. The tenth fills column 80
         // and the cursor rests at 81 on the same row.
         c.MoveCursor(3, 71);
         c.PrintText(Repeat(10, 'a'));
       },
       3,
       81,
       {{3, Repeat(70, 'C') + Repeat(10, 'a')}, {4, Repeat(80, 'D')}}},
      {"piece one longer than the room starts the next row",
       [](Console& c) {
         // Eleven characters exceed the room of 10, so the whole piece moves down and row 3 keeps
         // its old letters.
         c.MoveCursor(3, 71);
         c.PrintText(Repeat(11, 'a'));
       },
       4,
       12,
       {{3, Repeat(80, 'C')}, {4, Line(Repeat(11, 'a'), 'D')}}},
      {"70 characters at column 12 go to the next row",
       [](Console& c) {
         // Column 12 leaves room for 69, one too few.
         c.MoveCursor(5, 12);
         c.PrintText(Repeat(70, 'b'));
       },
       6,
       71,
       {{5, Repeat(80, 'E')}, {6, Line(Repeat(70, 'b'), 'F')}}},
      {"70 characters at column 1 stay",
       [](Console& c) {
         c.MoveCursor(5, 1);
         c.PrintText(Repeat(70, 'b'));
       },
       5,
       71,
       {{5, Line(Repeat(70, 'b'), 'E')}, {6, Repeat(80, 'F')}}},
      {"100 characters from column 1 wrap once",
       [](Console& c) {
         // At column 1 a new row would give no more room, so a long piece is written where it is
         // and wraps after 80, leaving 20 on row 6.
         c.MoveCursor(5, 1);
         c.PrintText(Repeat(100, 'c'));
       },
       6,
       21,
       {{5, Repeat(80, 'c')}, {6, Line(Repeat(20, 'c'), 'F')}, {7, Repeat(80, 'G')}}},
      {"80 characters then a line end leave no empty row",
       [](Console& c) {
         // EndLine uses up the held-back wrap instead of adding a second line end, so the cursor
         // lands on row 6, not 7.
         c.MoveCursor(5, 1);
         c.PrintText(Repeat(80, 'c'));
         c.EndLine();
       },
       6,
       1,
       {{5, Repeat(80, 'c')}, {6, Repeat(80, 'F')}}},
      {"a piece after column 80 starts the next row",
       [](Console& c) {
         c.MoveCursor(5, 1);
         c.PrintText(Repeat(80, 'c'));
         c.PrintText("d");
       },
       6,
       2,
       {{5, Repeat(80, 'c')}, {6, Line("d", 'F')}}},
      {"a line feed after column 80 ends the line, then its own",
       [](Console& c) {
         // At column 81 there is no room, so the fit rule first moves the piece to row 6, and its
         // line feed then moves on to row 7. "x" lands there. The same happens from row 10: "y"
         // fills column 80, and the lone line feed ends at row 12.
         c.MoveCursor(5, 1);
         c.PrintText(Repeat(80, 'c'));
         c.PrintText("\n");
         c.PrintText(std::string("x\n"));
         c.MoveCursor(10, 80);
         c.PrintText("y");
         c.PrintText(std::string("\n"));
       },
       12,
       1,
       {{5, Repeat(80, 'c')},
        {6, Repeat(80, 'F')},
        {7, Line("x", 'G')},
        {10, Repeat(79, 'J') + "y"},
        {11, Repeat(80, 'K')}}},
      {"1000 spaces from row 7 then a line end",
       [](Console& c) {
         // 1000 is 12 times 80 plus 40: rows 7 to 18 are blanked whole and row 19 up to column 40.
         // The line end then goes to row 20.
         c.MoveCursor(7, 1);
         c.PrintText(Repeat(1000, ' '));
         c.EndLine();
       },
       20,
       1,
       {{6, Repeat(80, 'F')},
        {7, Repeat(80, ' ')},
        {12, Repeat(80, ' ')},
        {18, Repeat(80, ' ')},
        {19, Line(Repeat(40, ' '), 'S')},
        {20, Repeat(80, 'T')}}},
      {"a line feed then a line end advance two rows",
       [](Console& c) {
         c.MoveCursor(5, 3);
         c.PrintText("\n");
         c.EndLine();
       },
       7,
       1,
       {{5, Repeat(80, 'E')}, {6, Repeat(80, 'F')}}},
      {"carriage return is a line end",
       [](Console& c) {
         // The code 13 both returns to column 1 and goes down a row. The rest of row 10 is not
         // blanked.
         c.MoveCursor(10, 10);
         c.PrintText("ab\rcd");
       },
       11,
       3,
       {{10, Line(Repeat(9, 'J') + "ab", 'J')}, {11, Line("cd", 'K')}}},
      {"bell first in a line writes nothing and does not move",
       [](Console& c) {
         // The bell takes no cell, so "hi" begins in column 1. The terminal must count one ring.
         c.MoveCursor(5, 1);
         c.PrintText("\ahi");
       },
       5,
       3,
       {{5, Line("hi", 'E')}},
       1},
      {"line end on row 24 scrolls rows 1-24 only",
       [](Console& c) {
         // Row 24 is the bottom of the scrolling area: row 1 is lost, row 24 comes up blank and
         // row 25 stays put.
         c.MoveCursor(24, 5);
         c.EndLine();
       },
       24,
       1,
       {{1, Repeat(80, 'B')}, {23, Repeat(80, 'X')}, {24, Repeat(80, ' ')}, {25, Repeat(80, 'Y')}}},
      {"fit rule on row 24 scrolls before the piece",
       [](Console& c) {
         // Room for 6 against 10 characters. The scroll has to come first, so that the old row 24
         // arrives on row 23 with no part of the piece in it.
         c.MoveCursor(24, 75);
         c.PrintText("0123456789");
       },
       24,
       11,
       {{23, Repeat(80, 'X')}, {24, Line("0123456789", ' ')}, {25, Repeat(80, 'Y')}}},
      {"wrap on row 24 scrolls",
       [](Console& c) {
         // The first 80 fill row 24, the 81st forces the scroll, and the last five go on the new
         // blank row.
         c.MoveCursor(24, 1);
         c.PrintText(Repeat(85, 'z'));
       },
       24,
       6,
       {{1, Repeat(80, 'B')},
        {22, Repeat(80, 'W')},
        {23, Repeat(80, 'z')},
        {24, Line(Repeat(5, 'z'), ' ')},
        {25, Repeat(80, 'Y')}}},
      {"code 12 blanks rows 1-24 and homes",
       [](Console& c) {
         // The "ab" already written is blanked with the rest, and "cd" goes on from row 1, column
         // 1.
         c.MoveCursor(10, 10);
         c.PrintText("ab\fcd");
       },
       1,
       3,
       {{1, Line("cd", ' ')},
        {2, Repeat(80, ' ')},
        {10, Repeat(80, ' ')},
        {24, Repeat(80, ' ')},
        {25, Repeat(80, 'Y')}}},
      {"code 11 homes without blanking",
       [](Console& c) {
         c.MoveCursor(10, 10);
         c.PrintText("ab\vcd");
       },
       1,
       3,
       {{1, Line("cd", 'A')}, {10, Line(Repeat(9, 'J') + "ab", 'J')}}},
      {"tab from column 1 writes 8 spaces",
       [](Console& c) {
         c.MoveCursor(2, 1);
         c.PrintText("\tx");
       },
       2,
       10,
       {{2, Line(Repeat(8, ' ') + "x", 'B')}}},
      {"tab from column 8 writes one space",
       [](Console& c) {
         // Tab stops are at columns 9, 17, 25 and so on. From column 8 one space reaches column 9,
         // where the "x" goes.
         c.MoveCursor(2, 8);
         c.PrintText("\tx");
       },
       2,
       10,
       {{2, Line(Repeat(7, 'B') + " x", 'B')}}},
      {"tab from column 9 goes on to column 17",
       [](Console& c) {
         c.MoveCursor(2, 9);
         c.PrintText("\tx");
       },
       2,
       18,
       {{2, Line(Repeat(8, 'B') + Repeat(8, ' ') + "x", 'B')}}},
      {"tab near the edge fills to column 80; the next glyph wraps",
       [](Console& c) {
         // The next stop would be column 81, so 7 spaces fill columns 74 to 80 and the cursor
         // waits at 81. The fit rule plays no part: the tab counts as one character, and the piece
         // of 2 fits the room of 7.
         c.MoveCursor(2, 74);
         c.PrintText("\tx");
       },
       3,
       2,
       {{2, Repeat(73, 'B') + Repeat(7, ' ')}, {3, Line("x", 'C')}}},
      {"other control codes and high codes are glyphs",
       [glyph_controls](Console& c) {
         c.MoveCursor(2, 1);
         c.PrintText(glyph_controls);
       },
       2,
       27,
       {{2, Line(glyph_controls, 'B')}}},
      {"28 moves right",
       [](Console& c) {
         c.MoveCursor(3, 5);
         c.PrintText("\x1c");
       },
       3,
       6,
       {{3, Repeat(80, 'C')}}},
      {"28 from column 80 goes to the next row",
       [](Console& c) {
         // One character fits the room of 1, so the move to row 4 comes from the code itself and
         // not from the fit rule.
         c.MoveCursor(3, 80);
         c.PrintText("\x1c");
       },
       4,
       1,
       {{3, Repeat(80, 'C')}, {4, Repeat(80, 'D')}}},
      {"28 from column 80 on row 24 stays",
       [](Console& c) {
         // There is no lower row to go to without a scroll, and moving the cursor must not scroll.
         c.MoveCursor(24, 80);
         c.PrintText("\x1c");
       },
       24,
       80,
       {{23, Repeat(80, 'W')}, {24, Repeat(80, 'X')}}},
      {"28 past the edge goes to the next row",
       [](Console& c) {
         // All in one piece from column 1, so the code 28 arrives with the cursor at column 81. It
         // ends at column 1 of row 4: the held-back wrap is the whole move, with no further step
         // right.
         c.MoveCursor(3, 1);
         c.PrintText(Repeat(80, 'z') + "\x1c");
       },
       4,
       1,
       {{3, Repeat(80, 'z')}, {4, Repeat(80, 'D')}}},
      {"29 moves left",
       [](Console& c) {
         c.MoveCursor(3, 5);
         c.PrintText("\x1d");
       },
       3,
       4,
       {{3, Repeat(80, 'C')}}},
      {"29 from column 1 goes to column 80 of the row above",
       [](Console& c) {
         // Steps back over the edge without writing, so row 2 keeps its letters.
         c.MoveCursor(3, 1);
         c.PrintText("\x1d");
       },
       2,
       80,
       {{2, Repeat(80, 'B')}}},
      {"29 from column 1 on row 1 stays",
       [](Console& c) {
         c.MoveCursor(1, 1);
         c.PrintText("\x1d");
       },
       1,
       1,
       {{1, Repeat(80, 'A')}}},
      {"30 moves up",
       [](Console& c) {
         c.MoveCursor(3, 5);
         c.PrintText("\x1e");
       },
       2,
       5,
       {}},
      {"30 on row 1 stays",
       [](Console& c) {
         c.MoveCursor(1, 5);
         c.PrintText("\x1e");
       },
       1,
       5,
       {{1, Repeat(80, 'A')}}},
      {"31 moves down",
       [](Console& c) {
         c.MoveCursor(3, 5);
         c.PrintText("\x1f");
       },
       4,
       5,
       {}},
      {"31 on row 24 stays and scrolls nothing",
       [](Console& c) {
         // Unlike a line end on row 24, this scrolls nothing: row 1 still shows its "A"s.
         c.MoveCursor(24, 5);
         c.PrintText("\x1f");
       },
       24,
       5,
       {{1, Repeat(80, 'A')}, {24, Repeat(80, 'X')}}},
      {"an empty piece at column 81 does nothing",
       [](Console& c) {
         // The held-back wrap must outlast an empty piece. Applying the fit rule here would move
         // the cursor to row 6.
         c.MoveCursor(5, 1);
         c.PrintText(Repeat(80, 'c'));
         c.PrintText("");
       },
       5,
       81,
       {{5, Repeat(80, 'c')}, {6, Repeat(80, 'F')}}},
      {"PrintNumber counts its trailing space in the fit rule",
       [](Console& c) {
         // The piece is " 12 ", four characters against room for 3. Without the trailing space it
         // would have fitted, so this tells the two apart.
         c.MoveCursor(5, 78);
         c.PrintNumber(12);
       },
       6,
       5,
       {{5, Repeat(80, 'E')}, {6, Line(" 12 ", 'F')}}},
      {"PrintNumberText is the text alone, as one piece",
       [](Console& c) {
         // " 123" needs four columns and moves to row 6. "-.5" follows it directly, as no trailing
         // space is written, and ends at column 8.
         c.MoveCursor(5, 78);
         c.PrintNumberText(123);
         c.PrintNumberText(-0.5f);
       },
       6,
       8,
       {{5, Repeat(80, 'E')}, {6, Line(" 123-.5", 'F')}}},
      {"PrintNumber of -3 and 0",
       [](Console& c) {
         // "-3 " and " 0 " take three columns each. The sign stands where a number that is not
         // negative has its leading space.
         c.MoveCursor(5, 1);
         c.PrintNumber(-3);
         c.PrintNumber(0);
       },
       5,
       7,
       {{5, Line("-3  0 ", 'E')}}},
  };
  for (const Placement& test : cases) {
    SCOPED_TRACE(test.name);
    MemoryTerminal terminal;
    // Each case gets a new console, so colours, cursor and bells cannot carry over from the case
    // before.
    Console console(terminal, terminal);
    FillRows(console);
    test.act(console);
    EXPECT_EQ(console.Row(), test.row);
    EXPECT_EQ(console.Column(), test.column);
    for (const auto& [row, text] : test.rows) {
      EXPECT_EQ(Row(console, row), text) << "row " << row;
    }
    EXPECT_EQ(terminal.bells, test.bells);
  }
}

TEST(ConsoleTest, BlanksTakeTheCurrentAttribute) {
  MemoryTerminal terminal;
  Console console(terminal, terminal);
  FillRows(console);
  console.SetColour(14, 1);
  // The attribute is the background times 16 plus the foreground: 1 * 16 + 14 = 0x1E.
  const Cell blank{' ', 0x1E};

  console.MoveCursor(24, 1);
  console.EndLine();
  EXPECT_EQ(console.CellAt(24, 1), blank);
  EXPECT_EQ(console.CellAt(24, 80), blank);
  // Cells moved by the scroll keep the colours they were written in. Only the new blanks take the
  // current ones.
  EXPECT_EQ(console.CellAt(23, 80), (Cell{'X', 0x07}));

  console.MoveCursor(7, 1);
  console.PrintText(Repeat(100, ' '));
  EXPECT_EQ(console.CellAt(7, 1), blank);
  EXPECT_EQ(console.CellAt(8, 20), blank);
  // After 80 spaces on row 7, 20 are left for row 8, so column 21 is the first cell untouched. It
  // holds an "I" rather than an "H" because the scroll above moved each row up by one.
  EXPECT_EQ(console.CellAt(8, 21), (Cell{'I', 0x07}));

  console.SetColour(2, 0);
  console.PrintText("\f");
  for (int row = 1; row <= 24; ++row) EXPECT_EQ(console.CellAt(row, 40), (Cell{' ', 0x02}));
  EXPECT_EQ(console.CellAt(25, 40), (Cell{'Y', 0x07}));
  // Code 12 only changes cells. ClearScreen below must also invalidate the terminal once, and it
  // blanks row 25 too.
  EXPECT_EQ(terminal.invalidations, 0);

  console.SetColour(14, 1);
  console.MoveCursor(25, 80);
  console.ClearScreen();
  for (const Cell& cell : console.Cells()) ASSERT_EQ(cell, blank);
  EXPECT_EQ(console.Row(), 1);
  EXPECT_EQ(console.Column(), 1);
  EXPECT_EQ(terminal.invalidations, 1);
}

TEST(ConsoleTest, NumberText) {
  // Numbers are cut to seven significant digits. Zero and up get a leading space, and a fraction
  // has no 0 before its point. Fixed notation holds while the digits fit seven places on their
  // side of the point: .0000001 does, but 0.00000012 would need eight decimals and becomes
  // 1.2E-07. Both 2345678.5 and 12345685 are exact as floats, so they are true halves and test the
  // direction of rounding.
  const std::vector<std::pair<float, std::string>> cases = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {7.0f, " 7"},
      {-3.0f, "-3"},
      {2.5f, " 2.5"},
      {0.5f, " .5"},
      {1200.0f, " 1200"},
      {1234567.0f, " 1234567"},
      {12345678.0f, " 1.234568E+07"},
      {10000000.0f, " 1E+07"},
      {0.00001f, " .00001"},
      {0.000000015f, " 1.5E-08"},
      // Exact halves round up, not to even.
      {2345678.5f, " 2345679"},
      {12345685.0f, " 1.234569E+07"},
      {-12345685.0f, "-1.234569E+07"},
      // Rounding carries into a new digit.
      {19999998.0f, " 2E+07"},
      {std::nextafter(2.0f, 0.0f), " 2"},
      // Just under a half of the last digit stays down.
      {1.0f / 3.0f, " .3333333"},
      {2.0f / 3.0f, " .6666667"},
      {123.456f, " 123.456"},
      {0.1f, " .1"},
      {-0.25f, "-.25"},
      // The edges of fixed notation.
      {9999999.0f, " 9999999"},
      {15000000.0f, " 1.5E+07"},
      {0.1234567f, " .1234567"},
      {0.0000001f, " .0000001"},
      {0.00000012f, " 1.2E-07"},
      {1e20f, " 1E+20"},
      {3.4028235e38f, " 3.402823E+38"},
      {1.4e-45f, " 1.401298E-45"},
      {-1.4e-45f, "-1.401298E-45"},
      {4294967296.0f, " 4.294967E+09"},
      // Whole numbers at the edges of each number of digits.
      {1.0f, " 1"},
      {10.0f, " 10"},
      {100.0f, " 100"},
      {999999.0f, " 999999"},
      {1000000.0f, " 1000000"},
      {9999999.5f, " 1E+07"},
      {10000001.0f, " 1E+07"},
      {std::nextafter(1.0f, 0.0f), " .9999999"},
      {std::nextafter(1.0f, 2.0f), " 1"},
      {std::nextafter(9999999.0f, 0.0f), " 9999998"},
      {-1.0f, "-1"},
      {-9999999.0f, "-9999999"},
  };
  for (const auto& [value, text] : cases) {
    EXPECT_EQ(NumberText(value), text) << "value " << value;
  }
}

TEST(ConsoleTest, PercentDone) {
  // Halves round up, and the number is padded to three places. For 0.49999997 the result must be
  // 0: adding 0.5 in float arithmetic would give exactly 1, so a plain add and truncate would show
  // 1%.
  const std::vector<std::pair<float, std::string>> cases = {
      {12.5f, " 13% Done"}, {0.5f, "  1% Done"},        {99.5f, "100% Done"},
      {0.4f, "  0% Done"},  {100.0f, "100% Done"},      {0.0f, "  0% Done"},
      {7.0f, "  7% Done"},  {0.49999997f, "  0% Done"}, {49.5f, " 50% Done"},
  };
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(value);
    MemoryTerminal terminal;
    Console console(terminal, terminal);
    FillRows(console);
    console.MoveCursor(4, 69);
    console.PrintPercentDone(value);
    // The text is nine characters, columns 69 to 77, and the last three columns must keep their
    // "D"s although the line is then ended.
    EXPECT_EQ(Row(console, 4), Repeat(68, 'D') + text + Repeat(3, 'D'));
    EXPECT_EQ(console.Row(), 5);
    EXPECT_EQ(console.Column(), 1);
  }
}

TEST(ConsoleTest, CursorOutsideTheScreenFailsAndChangesNothing) {
  MemoryTerminal terminal;
  Console console(terminal, terminal);
  console.MoveCursor(3, 1);
  console.PrintText(Repeat(80, 'x'));  // leaves column 81
  // A copy of the grid, to compare with after the failed calls.
  const CellGrid before = console.Cells();
  // Column 81 is refused as an argument even though writing text can leave the cursor there.
  const std::vector<std::pair<int, int>> bad = {{2, 0}, {2, 81}, {26, 1}, {0, 1}, {-1, -1}};
  for (const auto& [row, column] : bad) {
    EXPECT_THROW(console.MoveCursor(row, column), Failure) << row << "," << column;
    EXPECT_EQ(console.Row(), 3);
    EXPECT_EQ(console.Column(), 81);
  }
  EXPECT_EQ(console.Cells(), before);
  EXPECT_EQ(FailureOf([&] { console.MoveCursor(2, 81); }),
            "screen: cursor position row 2, column 81 is outside the screen");
  // Row 25 is outside the scrolling area but is still a valid place for the cursor.
  console.MoveCursor(25, 1);
  EXPECT_EQ(console.Row(), 25);
  EXPECT_EQ(console.Column(), 1);
  console.MoveCursor(1, 80);
  EXPECT_EQ(console.Column(), 80);
}

TEST(ConsoleTest, ColourOutsideThePaletteFailsAndChangesNothing) {
  MemoryTerminal terminal;
  Console console(terminal, terminal);
  console.SetColour(14, 3);
  EXPECT_THROW(console.SetColour(32), Failure);
  EXPECT_THROW(console.SetColour(-1), Failure);
  // Here the foreground is valid and only the background is not. Both must be checked before
  // either is stored, or the foreground would end up as 0.
  EXPECT_THROW(console.SetColour(0, 16), Failure);
  EXPECT_THROW(console.SetColour(0, -1), Failure);
  EXPECT_THROW(console.SetColour(32, 0), Failure);
  EXPECT_EQ(console.Foreground(), 14);
  EXPECT_EQ(console.Background(), 3);
  EXPECT_EQ(console.Attribute(), 0x3E);

  // With one argument only the foreground changes and the background of 3 stays.
  console.SetColour(15);
  EXPECT_EQ(console.Background(), 3);
  EXPECT_EQ(console.Attribute(), 0x3F);
  console.SetColour(31, 15);
  // Foreground 31 gives the low digit 15 and the blink bit 0x80, and background 15 counts as 7, or
  // 0x70. Together they make 0xFF.
  EXPECT_EQ(console.Attribute(), 0xFF);
}

TEST(ConsoleTest, BrightBackgroundsShowAsTheirDarkHalf) {
  MemoryTerminal terminal;
  Console bright(terminal, terminal);
  Console dark(terminal, terminal);
  bright.SetColour(30, 12);
  dark.SetColour(30, 4);
  bright.PrintText("Hi");
  dark.PrintText("Hi");
  EXPECT_EQ(bright.Cells(), dark.Cells());
  // Foreground 30 is 16 + 14, so blink sets 0x80 and the low digit is 0x0E. Background 12 drops to
  // 4, or 0x40, which gives 0xCE.
  EXPECT_EQ(bright.CellAt(1, 1), (Cell{'H', 0xCE}));  // blink, red background, yellow
  // The getters still return the colours as they were set, not the reduced ones.
  EXPECT_EQ(bright.Foreground(), 30);
  EXPECT_EQ(bright.Background(), 12);
}

TEST(ConsoleTest, PollKeyShowsTheScreenThenTakesTypedAheadKeysInOrder) {
  MemoryTerminal terminal;
  Console console(terminal, terminal);
  terminal.keys = {"a", "P"};
  std::vector<int> presents_at_poll;
  terminal.on_poll = [&](int) { presents_at_poll.push_back(terminal.presents); };
  console.PrintText("busy");
  EXPECT_EQ(console.PollKey(), Key::kOther);
  EXPECT_EQ(terminal.shown, console.Cells());
  EXPECT_EQ(console.PollKey(), Key::kPause);
  EXPECT_EQ(console.PollKey(), Key::kNone);
  EXPECT_EQ(presents_at_poll, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(terminal.forced_presents, 0);
  EXPECT_EQ(terminal.waits, 0);
}

TEST(ConsoleTest, WaitKeyAndPresentShowTheScreenAtOnce) {
  MemoryTerminal terminal;
  Console console(terminal, terminal);
  terminal.keys = {std::string("\0;", 2)};
  console.PrintText("paused");
  EXPECT_EQ(console.WaitKey(), Key::kOther);
  EXPECT_EQ(terminal.forced_presents, 1);
  EXPECT_EQ(terminal.shown, console.Cells());
  EXPECT_EQ(terminal.polls, 0);
  console.PrintText("!");
  console.Present();
  EXPECT_EQ(terminal.forced_presents, 2);
  EXPECT_EQ(terminal.shown, console.Cells());
  EXPECT_EQ(console.WaitKey(), Key::kNone);
}

}  // namespace
}  // namespace tamrix
