// Keys as letters, for tests to write and compare them briefly.

#ifndef TAMRIX_TESTS_SUPPORT_KEY_LETTER_H_
#define TAMRIX_TESTS_SUPPORT_KEY_LETTER_H_

#include <string>

#include "base/cell_grid.h"

namespace tamrix {

// A key as one letter: P pause, S stop, . another key; no key: empty.
inline std::string Letter(Key key) {
  switch (key) {
    case Key::kPause:
      return "P";
    case Key::kStop:
      return "S";
    case Key::kOther:
      return ".";
    case Key::kNone:
      break;
  }
  return "";
}

}  // namespace tamrix

#endif  // TAMRIX_TESTS_SUPPORT_KEY_LETTER_H_
