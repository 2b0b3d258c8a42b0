#include "platform/windows/console_cells.h"

#include <gtest/gtest.h>

#include <vector>

namespace tamrix {
namespace {

TEST(WindowsConsoleCellsTest, AttributeByteStandsAndGlyphsAreUnicode) {
  struct Case {
    Cell cell;
    wchar_t character;
    WORD attributes;
  };
  const std::vector<Case> cases = {
      {{'A', 0x07}, L'A', 0x07},       {{0xDA, 0x1E}, L'\u250c', 0x1E},  // yellow on blue
      {{'W', 0x8E}, L'W', 0x8E},        // blinking: the console's bright background
      {{0x01, 0x4F}, L'\u263a', 0x4F},  // a symbol, never a control character
      {{0x00, 0x70}, L' ', 0x70},      {{0xFF, 0x70}, L' ', 0x70},
      {{0x7F, 0x02}, L'\u2302', 0x02},
  };
  for (const Case& c : cases) {
    const CHAR_INFO cell = ConsoleCellOf(c.cell);
    EXPECT_EQ(cell.Char.UnicodeChar, c.character) << int{c.cell.code};
    EXPECT_EQ(cell.Attributes, c.attributes) << int{c.cell.code};
  }
}

TEST(WindowsConsoleCellsTest, ChangedAreaCoversEveryChangeAndNoMore) {
  CellGrid shown{};
  CellGrid cells = shown;
  EXPECT_TRUE(ChangedArea(shown, true, cells, 25, 80).empty());

  // With the second argument false, even two equal grids give the whole 25 by 80 area.
  const CellArea all = ChangedArea(shown, false, cells, 25, 80);
  EXPECT_EQ(all.top, 1);
  EXPECT_EQ(all.left, 1);
  EXPECT_EQ(all.bottom, 25);
  EXPECT_EQ(all.right, 80);

  cells[CellIndex(3, 70)].code = 'x';
  cells[CellIndex(9, 12)].attribute = 0x1F;  // a colour alone is a change too
  // One rectangle spans both changes, so rows 3 to 9 and columns 12 to 70 take in unchanged cells
  // too.
  const CellArea two = ChangedArea(shown, true, cells, 25, 80);
  EXPECT_EQ(two.top, 3);
  EXPECT_EQ(two.left, 12);
  EXPECT_EQ(two.bottom, 9);
  EXPECT_EQ(two.right, 70);

  // A smaller window: what lies outside it is not drawn.
  const CellArea clipped = ChangedArea(shown, true, cells, 20, 40);
  EXPECT_EQ(clipped.top, 9);
  EXPECT_EQ(clipped.bottom, 9);
  EXPECT_EQ(clipped.left, 12);
  EXPECT_EQ(clipped.right, 12);
  // Both changes lie below row 2, so nothing is left to draw.
  EXPECT_TRUE(ChangedArea(shown, true, cells, 2, 80).empty());
  const CellArea big = ChangedArea(shown, false, cells, 50, 120);
  EXPECT_EQ(big.bottom, 25);
  EXPECT_EQ(big.right, 80);
}

}  // namespace
}  // namespace tamrix
