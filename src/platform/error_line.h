// Lines for standard error that name things taken from the BBS files.

#ifndef TAMRIX_PLATFORM_ERROR_LINE_H_
#define TAMRIX_PLATFORM_ERROR_LINE_H_

#include <string>
#include <string_view>

namespace tamrix {

// `line` made safe for a terminal: bytes 0-31 and 127 as \xNN (two lower-case
// hex digits), valid UTF-8 as it stands (but for the C1 controls U+0080 to
// U+009F), every other byte 128-255 as its code page 437 glyph in UTF-8. No
// line feed is added.
std::string ErrorLineText(std::string_view line);

// A DOS path for a failure cause: bytes 0-31 as \xNN (lower-case hex
// digits), since a cause is a C string and a NUL would cut it short.
std::string PathForMessage(std::string_view dos_path);

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_ERROR_LINE_H_
