#include "terminal/ansi_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/vt_screen.h"
#include "terminal/cp437.h"

namespace tamrix {
namespace {

// The DOS colours as the terminal must show them, in DOS order.
constexpr int kForegroundSgr[16] = {30, 34, 32, 36, 31, 35, 33, 37, 90, 94, 92, 96, 91, 95, 93, 97};
constexpr int kBackgroundSgr[8] = {40, 44, 42, 46, 41, 45, 43, 47};

// Cells holding every code and a spread of attributes, blink included.
CellGrid Varied() {
  CellGrid cells;
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i) {
    cells[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i % 256),
                                          static_cast<std::uint8_t>((i / 7) % 256)};
  }
  return cells;
}

// Checks that the terminal shows `cells` in its top-left corner, clipped.
void ExpectShows(const VtScreen& vt, const CellGrid& cells, int rows, int columns,
                 bool utf8 = true) {
  for (int row = 1; row <= std::min(rows, kScreenRows); ++row) {
    for (int column = 1; column <= std::min(columns, kScreenColumns); ++column) {
      const Cell cell = cells[CellIndex(row, column)];
      const VtCell& shown = vt.At(row, column);
      const char32_t glyph =
          utf8 ? Cp437CodePoint(cell.code) : static_cast<char32_t>(Cp437Ascii(cell.code));
      ASSERT_EQ(shown.glyph, glyph) << "row " << row << " column " << column;
      ASSERT_EQ(shown.foreground, kForegroundSgr[cell.attribute & 0x0F]) << row << "," << column;
      ASSERT_EQ(shown.background, kBackgroundSgr[(cell.attribute >> 4) & 0x07])
          << row << "," << column;
      ASSERT_EQ(shown.blink, (cell.attribute & 0x80) != 0) << row << "," << column;
    }
  }
}

TEST(AnsiRendererTest, SgrFollowsTheDosToAnsiTable) {
  for (int attribute = 0; attribute < 256; ++attribute) {
    std::string expected = "\x1b[0;";
    if (attribute & 0x80) expected += "5;";
    expected += std::to_string(kForegroundSgr[attribute & 0x0F]) + ";" +
                std::to_string(kBackgroundSgr[(attribute >> 4) & 0x07]) + "m";
    EXPECT_EQ(SgrSequence(static_cast<std::uint8_t>(attribute)), expected) << attribute;
  }
  // 30 on 4 (and 30 on 12, the same cells): blinking yellow on red.
  EXPECT_EQ(SgrSequence(0xCE), "\x1b[0;5;93;41m");
}

struct ShapeCase {
  int rows;
  int columns;
};

class FullFrameTest : public testing::TestWithParam<ShapeCase> {};

// After Invalidate the whole terminal is cleared, bigger or smaller than
// 80x25, and every cell that fits is drawn without a wrap or a scroll.
TEST_P(FullFrameTest, ClearsAndDrawsWhatFits) {
  const ShapeCase shape = GetParam();
  const CellGrid cells = Varied();
  FrontScreen front;
  front.known = false;
  std::string out;
  RenderFrame(cells, {shape.rows, shape.columns, true}, front, out);
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u);

  VtScreen vt(shape.rows, shape.columns);
  vt.Fill(U'#');
  vt.Feed(out);
  EXPECT_TRUE(vt.errors.empty()) << vt.errors.front();
  EXPECT_EQ(vt.scrolls, 0);
  ExpectShows(vt, cells, shape.rows, shape.columns);
  EXPECT_EQ(vt.glyphs_written,
            std::min(shape.rows, kScreenRows) * std::min(shape.columns, kScreenColumns));
  if (shape.columns > kScreenColumns) {
    EXPECT_EQ(vt.At(1, kScreenColumns + 1).glyph, U' ');
  }
  if (shape.rows > kScreenRows) {
    EXPECT_EQ(vt.At(kScreenRows + 1, 1).glyph, U' ');
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, FullFrameTest,
                         testing::Values(ShapeCase{25, 80}, ShapeCase{30, 100}, ShapeCase{24, 80},
                                         ShapeCase{10, 40}, ShapeCase{25, 79}, ShapeCase{1, 1}),
                         [](const testing::TestParamInfo<ShapeCase>& info) {
                           return "Rows" + std::to_string(info.param.rows) + "Columns" +
                                  std::to_string(info.param.columns);
                         });

TEST(AnsiRendererTest, SendsOnlyChangedCellsAndSgrOnlyOnChange) {
  CellGrid first;
  first.fill({'.', 0x07});
  FrontScreen front;
  front.known = false;
  std::string out;
  RenderFrame(first, {}, front, out);
  VtScreen vt(25, 80);
  vt.Feed(out);
  EXPECT_EQ(vt.sgr_count, 2);  // the reset before clearing, then colour 7 on 0 once

  CellGrid second = first;
  second[CellIndex(1, 1)] = {'A', 0x1F};
  second[CellIndex(1, 2)] = {'B', 0x1F};
  second[CellIndex(12, 40)] = {'C', 0x1F};
  second[CellIndex(25, 80)] = {'D', 0x8E};
  out.clear();
  RenderFrame(second, {}, front, out);
  const int sgr_before = vt.sgr_count;
  vt.Feed(out);
  EXPECT_TRUE(vt.errors.empty()) << vt.errors.front();
  EXPECT_EQ(vt.glyphs_written, 25 * 80 + 4);
  EXPECT_EQ(vt.sgr_count - sgr_before, 2);
  EXPECT_EQ(vt.clears, 1);
  ExpectShows(vt, second, 25, 80);

  out.clear();
  RenderFrame(second, {}, front, out);
  EXPECT_EQ(out, "");
}

// Before the first Invalidate the terminal is taken to show blank cells in
// colour 7 on 0: only what differs is drawn, over the screen as it was.
TEST(AnsiRendererTest, FirstFrameDrawsOverTheScreenAsItWas) {
  CellGrid cells;
  const std::string bar = " ERROR: Environment ";
  for (std::size_t i = 0; i < bar.size(); ++i) {
    cells[CellIndex(5, 13 + static_cast<int>(i))] = {static_cast<std::uint8_t>(bar[i]), 0xCE};
  }
  FrontScreen front;
  std::string out;
  RenderFrame(cells, {30, 100, true}, front, out);

  VtScreen vt(30, 100);
  vt.Fill(U'x');
  vt.Feed(out);
  EXPECT_TRUE(vt.errors.empty()) << vt.errors.front();
  EXPECT_EQ(vt.clears, 0);
  EXPECT_EQ(vt.glyphs_written, static_cast<int>(bar.size()));
  EXPECT_EQ(vt.At(5, 12).glyph, U'x');
  EXPECT_EQ(vt.At(5, 14).glyph, U'E');
  EXPECT_EQ(vt.At(5, 14).foreground, 93);
  EXPECT_EQ(vt.At(5, 14).background, 41);
  EXPECT_TRUE(vt.At(5, 14).blink);
  EXPECT_EQ(vt.At(1, 1).glyph, U'x');
}

// Control bytes in the cells (a description full of escape sequences) are
// drawn as glyphs and change nothing else in the terminal.
TEST(AnsiRendererTest, ControlCodesInCellsAreGlyphs) {
  using namespace std::string_literals;
  const std::string hostile = "\x1b[2J\x1b]0;t\a\r\n\b\x9b[m\x7f\x00\xff"s;
  CellGrid cells;
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    cells[CellIndex(3, 1 + static_cast<int>(i))] = {static_cast<std::uint8_t>(hostile[i]), 0x07};
  }
  for (bool utf8 : {true, false}) {
    FrontScreen front;
    front.known = false;
    std::string out;
    RenderFrame(cells, {25, 80, utf8}, front, out);
    for (unsigned char c : out) {
      if (!utf8) {
        ASSERT_LT(c, 0x80);
      }
      ASSERT_TRUE(c >= 0x20 || c == 0x1b) << static_cast<int>(c);
    }
    VtScreen vt(25, 80);
    vt.Feed(out);
    EXPECT_TRUE(vt.errors.empty()) << vt.errors.front();
    EXPECT_EQ(vt.clears, 1);
    EXPECT_EQ(vt.bells, 0);
    ExpectShows(vt, cells, 25, 80, utf8);
  }
}

TEST(AnsiRendererTest, AsciiStandInsWhenNotUtf8) {
  const CellGrid cells = Varied();
  FrontScreen front;
  front.known = false;
  std::string out;
  RenderFrame(cells, {25, 80, false}, front, out);
  VtScreen vt(25, 80);
  vt.Feed(out);
  EXPECT_TRUE(vt.errors.empty()) << vt.errors.front();
  ExpectShows(vt, cells, 25, 80, false);
  EXPECT_EQ(vt.At(1, 0xC5 + 1).glyph, U'+');  // code 197, box-drawing cross
}

TEST(AnsiRendererTest, LeavesTheCursorOnRow25OrOnAFreshLastRow) {
  struct Case {
    int rows;
    int cursor_row;
    int scrolls;
  };
  for (const Case c : {Case{30, 25, 0}, Case{25, 25, 0}, Case{20, 20, 1}}) {
    VtScreen vt(c.rows, 80);
    vt.Fill(U'x');
    vt.Feed(std::string(kHideCursor) + SgrSequence(0xCE) + LeaveSequence(c.rows));
    EXPECT_TRUE(vt.errors.empty()) << vt.errors.front();
    EXPECT_TRUE(vt.CursorVisible());
    EXPECT_EQ(vt.Row(), c.cursor_row) << c.rows;
    EXPECT_EQ(vt.Column(), 1);
    EXPECT_EQ(vt.scrolls, c.scrolls);
    EXPECT_EQ(vt.Pen().foreground, 0);
    EXPECT_EQ(vt.Pen().background, 0);
    EXPECT_FALSE(vt.Pen().blink);
    if (c.scrolls > 0) {
      EXPECT_EQ(vt.At(c.rows, 1).glyph, U' ');
    }
  }
}

// A frame cut after any byte, as a short write to the terminal cuts it, is
// finished by the few bytes that end the character or sequence it stands
// inside, and the leave sequence then hands the terminal back cleanly.
TEST(AnsiRendererTest, AFrameCutAnywhereIsFinishedByItsNextFewBytes) {
  for (const bool utf8 : {true, false}) {
    // Two rows of every code and many colours; the rest stays blank.
    CellGrid cells{};
    const CellGrid varied = Varied();
    std::copy(varied.begin(), varied.begin() + 2 * kScreenColumns, cells.begin());
    FrontScreen front;
    std::string frame = std::string(kHideCursor) + "\a";
    RenderFrame(cells, TerminalShape{25, 80, utf8}, front, frame);
    int cut_inside = 0;
    for (std::size_t cut = 0; cut <= frame.size(); ++cut) {
      const std::string_view taken = std::string_view(frame).substr(0, cut);
      const std::string_view rest = std::string_view(frame).substr(cut);
      StreamPosition position;
      position.Take(taken);
      const std::size_t finish = position.Rest(rest);
      // No unit the renderer writes is longer than an SGR with blink.
      ASSERT_LE(finish, SgrSequence(0xFF).size() - 1) << "cut after byte " << cut;
      cut_inside += finish > 0;
      VtScreen vt(25, 80);
      vt.Feed(std::string(taken) + std::string(rest.substr(0, finish)) + LeaveSequence(25));
      ASSERT_TRUE(vt.errors.empty()) << "cut after byte " << cut << ": " << vt.errors.front();
      EXPECT_TRUE(vt.CursorVisible());
      EXPECT_EQ(vt.Row(), 25);
      EXPECT_EQ(vt.Column(), 1);
    }
    EXPECT_GT(cut_inside, 0);
    // Fed in pieces, the position is the same as fed at once.
    StreamPosition pieces;
    for (std::size_t i = 0; i + 7 <= frame.size(); i += 7) pieces.Take(frame.substr(i, 7));
    StreamPosition whole;
    whole.Take(frame.substr(0, frame.size() / 7 * 7));
    const std::string_view after = std::string_view(frame).substr(frame.size() / 7 * 7);
    EXPECT_EQ(pieces.Rest(after), whole.Rest(after));
  }
}

TEST(AnsiRendererTest, LocaleFromTheEnvironment) {
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  };
  for (const Case c : {Case{"", "", "en_US.UTF-8", true}, Case{"", "de_DE.utf8", "C", true},
                       Case{"C", "", "en_US.UTF-8", false}, Case{"", "", "", false},
                       Case{"POSIX", "C.UTF-8", "", false}, Case{"", "", "C.utf-8", true}}) {
    EXPECT_EQ(LocaleIsUtf8(c.lc_all, c.lc_ctype, c.lang), c.utf8)
        << c.lc_all << "|" << c.lc_ctype << "|" << c.lang;
  }
}

}  // namespace
}  // namespace tamrix
