// Text between the program's byte strings and the UTF-16 of a Windows host.
//
// The program's names and paths are code page 437 bytes, as the BBS files
// hold them; the host spells file names and environment values in UTF-16.
// Screen output and messages are UTF-8 inside the program.

#ifndef TAMRIX_PLATFORM_WINDOWS_TEXT_H_
#define TAMRIX_PLATFORM_WINDOWS_TEXT_H_

#include <string>
#include <string_view>

namespace tamrix {

static_assert(sizeof(wchar_t) == 2, "Windows wide characters are UTF-16 code units");

// Bytes 0-127 as themselves, 128-254 as their code page 437 characters, 255
// as the no-break space U+00A0.
std::wstring Cp437ToWide(std::string_view bytes);

// The reverse of Cp437ToWide; a character that code page 437 lacks (a
// surrogate pair counts as one) becomes '?', which names no file.
std::string WideToCp437(std::wstring_view text);

// UTF-8 to UTF-16; a byte that does not begin a valid character becomes
// U+FFFD.
std::wstring Utf8ToWide(std::string_view text);

// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string WideToUtf8(std::wstring_view text);

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_WINDOWS_TEXT_H_
