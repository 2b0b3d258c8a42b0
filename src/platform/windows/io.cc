#include "platform/windows/io.h"

#include <algorithm>
#include <string>

#include "platform/windows/calls.h"
#include "platform/windows/text.h"

namespace tamrix {
namespace {

// The most units one write call is given.
constexpr std::size_t kChunk = 1u << 16;

// Hands `rest` to `write` in pieces until all is taken. A write that took
// nothing would never end: a failure of its own.
template <class Char, class Write>
bool WriteAllOf(std::basic_string_view<Char> rest, const Write& write) {
  while (!rest.empty()) {
    DWORD written = 0;
    if (!write(rest.data(), static_cast<DWORD>(std::min(rest.size(), kChunk)), &written)) {
      return false;
    }
    if (written == 0) {
      ::SetLastError(ERROR_WRITE_FAULT);
      return false;
    }
    rest.remove_prefix(written);
  }
  return true;
}

}  // namespace

bool WriteText(HANDLE handle, std::string_view text) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (DWORD mode = 0; !windows_calls.get_mode(handle, &mode)) {  // not a console
    return WriteAllOf(text, [&](const char* bytes, DWORD n, DWORD* written) {
      return windows_calls.write_file(handle, bytes, n, written, nullptr);
    });
  }
  const std::wstring wide = Utf8ToWide(text);
  return WriteAllOf(std::wstring_view(wide), [&](const wchar_t* units, DWORD n, DWORD* written) {
    return windows_calls.write_console(handle, units, n, written);
  });
}

}  // namespace tamrix
