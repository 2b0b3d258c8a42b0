// Drawing the 80x25 cells on an ANSI terminal, by difference.
//
// Cells are placed by absolute positioning (CSI row;col H), never by the
// terminal's own wrapping or scrolling: after the last column of the
// terminal the next cell is always positioned anew. Only cells that differ
// from what the terminal is believed to show are sent, an SGR only when the
// attribute changes. The screen sits in the top-left corner; whatever does
// not fit a smaller terminal is left out.
//
// Colours are the 16 ANSI ones in DOS order: foreground 0-7 as SGR 30, 34,
// 32, 36, 31, 35, 33, 37, 8-15 as 90, 94, 92, 96, 91, 95, 93, 97; background
// 0-7 as 40, 44, 42, 46, 41, 45, 43, 47; the blink bit as SGR 5.

#ifndef TAMRIX_TERMINAL_ANSI_RENDERER_H_
#define TAMRIX_TERMINAL_ANSI_RENDERER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "base/cell_grid.h"

namespace tamrix {

struct TerminalShape {
  int rows = kScreenRows;  // the terminal's size; 0 or less stands for 80x25
  int columns = kScreenColumns;
  bool utf8 = true;  // glyphs in UTF-8, else as ASCII stand-ins
};

// What standard error says when a frame drawn left out cells that showed
// something (LostCells).
inline constexpr char kClippedNotice[] =
    "the screen needs 80 columns and 25 rows; only part was shown";

// True when a cell that shows something (a character other than a blank, or
// a background other than black) lies outside a terminal of `shape`: a
// blank row 25 left out of an 80x24 terminal loses nothing.
bool LostCells(const CellGrid& cells, const TerminalShape& shape);

// What the terminal is believed to show.
struct FrontScreen {
  // Until the first frame: blank cells in colour 7 on 0, as a terminal is
  // assumed to look when the run starts.
  CellGrid cells{};
  // False once the screen was replaced: the next frame clears the whole
  // terminal and sends every cell.
  bool known = true;
  // The attribute of the last SGR sent, -1 when the terminal's is unknown.
  int attribute = -1;
};

inline constexpr std::string_view kHideCursor = "\x1b[?25l";

// "ESC [ 0 ; 5 ; fg ; bg m" for an attribute (the 5 only when it blinks).
std::string SgrSequence(std::uint8_t attribute);

// Appends to `out` the bytes that turn the terminal from `front` into
// `cells`, and makes `front` the new cells.
void RenderFrame(const CellGrid& cells, const TerminalShape& shape, FrontScreen& front,
                 std::string& out);

// The bytes that hand a terminal of `rows` rows back: colours reset, the
// cursor shown and left on row 25, column 1; on a terminal of fewer rows on
// a fresh last row.
std::string LeaveSequence(int rows);

// Where a terminal stands in the renderer's bytes it has taken so far:
// between two units (a character, a control byte, an escape sequence), or
// inside one that a short write cut.
class StreamPosition {
 public:
  // Moves past `bytes`, the next ones the terminal took.
  void Take(std::string_view bytes);

  // How many bytes at the front of `rest`, the bytes that follow, finish the
  // unit the terminal stands inside: 0 between two units, all of `rest` when
  // they do not finish it.
  std::size_t Rest(std::string_view rest) const;

 private:
  enum class State : std::uint8_t { kGround, kEscape, kSequence, kCharacter };
  void Step(unsigned char byte);

  State state_ = State::kGround;
  int continuations_ = 0;  // UTF-8 bytes still to come in kCharacter
};

// Whether the locale named by the environment (the first of LC_ALL,
// LC_CTYPE and LANG that is set) uses UTF-8.
bool LocaleIsUtf8(std::string_view lc_all, std::string_view lc_ctype, std::string_view lang);

}  // namespace tamrix

#endif  // TAMRIX_TERMINAL_ANSI_RENDERER_H_
