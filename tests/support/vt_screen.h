// A small terminal emulator for tests: applies the bytes written to a
// terminal to a grid of cells and notes everything the drawing must never
// cause (wrapping at the right edge, scrolling, control bytes or sequences
// it does not know).

#ifndef TAMRIX_TESTS_SUPPORT_VT_SCREEN_H_
#define TAMRIX_TESTS_SUPPORT_VT_SCREEN_H_

#include <string>
#include <string_view>
#include <vector>

#include "terminal/utf8.h"

namespace tamrix {

struct VtCell {
  char32_t glyph = U' ';
  int foreground = 0;  // the SGR number (30-37, 90-97), 0 for the default
  int background = 0;  // the SGR number (40-47), 0 for the default
  bool blink = false;
};

class VtScreen {
 public:
  VtScreen(int rows, int columns)
      : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)) {}

  // Every cell shows `glyph` in the default colours.
  void Fill(char32_t glyph) {
    for (VtCell& cell : cells_) cell = VtCell{glyph};
  }

  void Feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
      const char c = bytes[i];
      if (c == '\x1b') {
        i = Escape(bytes, i);
      } else if (c == '\a') {
        ++bells;
        ++i;
      } else if (c == '\r') {
        column_ = 1;
        pending_wrap_ = false;
        ++i;
      } else if (c == '\n') {
        LineFeed();
        ++i;
      } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        errors.push_back("control byte " + std::to_string(static_cast<int>(c)));
        ++i;
      } else {
        const Utf8Char decoded = DecodeUtf8(bytes.substr(i));
        if (decoded.status != Utf8Char::Status::kValid) {
          errors.push_back("bad UTF-8 at byte " + std::to_string(i));
          i += static_cast<std::size_t>(decoded.length);
          continue;
        }
        Put(decoded.code_point);
        i += static_cast<std::size_t>(decoded.length);
      }
    }
  }

  const VtCell& At(int row, int column) const {
    return cells_[static_cast<std::size_t>((row - 1) * columns_ + (column - 1))];
  }

  int Row() const { return row_; }
  int Column() const { return column_; }
  bool CursorVisible() const { return cursor_visible_; }
  const VtCell& Pen() const { return pen_; }

  std::vector<std::string> errors;
  int bells = 0;
  int glyphs_written = 0;
  int scrolls = 0;
  int clears = 0;
  int sgr_count = 0;

 private:
  std::size_t Escape(std::string_view bytes, std::size_t start) {
    if (start + 1 >= bytes.size() || bytes[start + 1] != '[') {
      errors.push_back("escape without CSI");
      return start + 1;
    }
    std::size_t i = start + 2;
    std::string params;
    while (i < bytes.size() &&
           ((bytes[i] >= '0' && bytes[i] <= '9') || bytes[i] == ';' || bytes[i] == '?')) {
      params += bytes[i++];
    }
    if (i == bytes.size()) {
      errors.push_back("unfinished CSI");
      return i;
    }
    const char final = bytes[i];
    Csi(params, final);
    return i + 1;
  }

  static std::vector<int> Numbers(const std::string& params) {
    std::vector<int> numbers;
    if (params.empty()) return numbers;
    std::size_t from = 0;
    while (true) {
      const std::size_t semicolon = params.find(';', from);
      const std::string part = params.substr(from, semicolon - from);
      numbers.push_back(part.empty() ? 0 : std::stoi(part));
      if (semicolon == std::string::npos) break;
      from = semicolon + 1;
    }
    return numbers;
  }

  void Csi(const std::string& params, char final) {
    if (params == "?25" && (final == 'l' || final == 'h')) {
      cursor_visible_ = final == 'h';
      return;
    }
    if (!params.empty() && params[0] == '?') {
      errors.push_back("private mode " + params + final);
      return;
    }
    const std::vector<int> n = Numbers(params);
    switch (final) {
      case 'H': {
        const int row = n.size() > 0 && n[0] > 0 ? n[0] : 1;
        const int column = n.size() > 1 && n[1] > 0 ? n[1] : 1;
        row_ = row < rows_ ? row : rows_;
        column_ = column < columns_ ? column : columns_;
        pending_wrap_ = false;
        return;
      }
      case 'J':
        if (n.size() == 1 && n[0] == 2) {
          for (VtCell& cell : cells_) cell = VtCell{U' ', 0, pen_.background, false};
          ++clears;
        } else {
          errors.push_back("erase " + params);
        }
        return;
      case 'm':
        ++sgr_count;
        if (n.empty()) pen_ = VtCell{};
        for (int value : n) {
          if (value == 0) {
            pen_ = VtCell{};
          } else if (value == 5) {
            pen_.blink = true;
          } else if ((value >= 30 && value <= 37) || (value >= 90 && value <= 97)) {
            pen_.foreground = value;
          } else if (value >= 40 && value <= 47) {
            pen_.background = value;
          } else {
            errors.push_back("SGR " + std::to_string(value));
          }
        }
        return;
      default:
        errors.push_back(std::string("CSI ") + params + final);
    }
  }

  void Put(char32_t glyph) {
    if (pending_wrap_) {
      errors.push_back("wrapped at row " + std::to_string(row_));
      pending_wrap_ = false;
      column_ = 1;
      LineFeed();
    }
    VtCell& cell = cells_[static_cast<std::size_t>((row_ - 1) * columns_ + (column_ - 1))];
    cell = pen_;
    cell.glyph = glyph;
    ++glyphs_written;
    if (column_ == columns_) {
      pending_wrap_ = true;
    } else {
      ++column_;
    }
  }

  void LineFeed() {
    pending_wrap_ = false;
    if (row_ < rows_) {
      ++row_;
      return;
    }
    ++scrolls;
    cells_.erase(cells_.begin(), cells_.begin() + columns_);
    cells_.resize(static_cast<std::size_t>(rows_ * columns_), VtCell{U' ', 0, pen_.background});
  }

  int rows_;
  int columns_;
  std::vector<VtCell> cells_;
  int row_ = 1;
  int column_ = 1;
  bool pending_wrap_ = false;
  bool cursor_visible_ = true;
  VtCell pen_;
};

}  // namespace tamrix

#endif  // TAMRIX_TESTS_SUPPORT_VT_SCREEN_H_
