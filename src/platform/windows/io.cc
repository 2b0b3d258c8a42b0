#include "platform/windows/io.h"

#include <algorithm>
#include <string>

#include "platform/windows/text.h"

namespace tamrix {
namespace {

// The most units one write call is given.
constexpr std::size_t kChunk = 1u << 16;

bool Missing(HANDLE handle) { return handle == nullptr || handle == INVALID_HANDLE_VALUE; }

// A write that took nothing would never end: a failure of its own.
bool NothingWritten() {
  ::SetLastError(ERROR_WRITE_FAULT);
  return false;
}

}  // namespace

bool IsConsole(HANDLE handle) { return IsConsole(RealWindowsConsoleCalls(), handle); }

bool IsConsole(const WindowsConsoleCalls& calls, HANDLE handle) {
  DWORD mode = 0;
  return !Missing(handle) && calls.get_mode(handle, &mode) != 0;
}

bool WriteText(HANDLE handle, std::string_view text) {
  return WriteText(RealWindowsConsoleCalls(), handle, text);
}

bool WriteText(const WindowsConsoleCalls& calls, HANDLE handle, std::string_view text) {
  if (Missing(handle)) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (IsConsole(calls, handle)) {
    const std::wstring wide = Utf8ToWide(text);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      DWORD written = 0;
      const auto n = static_cast<DWORD>(std::min(rest.size(), kChunk));
      if (!calls.write_console(handle, rest.data(), n, &written)) return false;
      if (written == 0) return NothingWritten();
      rest.remove_prefix(written);
    }
    return true;
  }
  while (!text.empty()) {
    DWORD written = 0;
    const auto n = static_cast<DWORD>(std::min(text.size(), kChunk));
    if (!calls.write_file(handle, text.data(), n, &written)) return false;
    if (written == 0) return NothingWritten();
    text.remove_prefix(written);
  }
  return true;
}

}  // namespace tamrix
