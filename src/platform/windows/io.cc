#include "platform/windows/io.h"

#include <algorithm>
#include <string>

#include "platform/error_line.h"
#include "platform/windows/terminal.h"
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

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return !Missing(handle) && ::GetConsoleMode(handle, &mode) != 0;
}

bool WriteText(HANDLE handle, std::string_view text) {
  if (Missing(handle)) {
    ::SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (IsConsole(handle)) {
    const std::wstring wide = Utf8ToWide(text);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
      DWORD written = 0;
      const auto n = static_cast<DWORD>(std::min(rest.size(), kChunk));
      if (!::WriteConsoleW(handle, rest.data(), n, &written, nullptr)) return false;
      if (written == 0) return NothingWritten();
      rest.remove_prefix(written);
    }
    return true;
  }
  while (!text.empty()) {
    DWORD written = 0;
    const auto n = static_cast<DWORD>(std::min(text.size(), kChunk));
    if (!::WriteFile(handle, text.data(), n, &written, nullptr)) return false;
    if (written == 0) return NothingWritten();
    text.remove_prefix(written);
  }
  return true;
}

void EnsureStandardDescriptors() {
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    if (!Missing(::GetStdHandle(which))) continue;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE null =
        ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherit, OPEN_EXISTING, 0, nullptr);
    if (!Missing(null)) ::SetStdHandle(which, null);
  }
}

void WriteErrorLine(std::string_view line) {
  WriteText(::GetStdHandle(STD_ERROR_HANDLE), ErrorLineText(line) + "\n");
}

void WriteOutput(std::string_view text) { WriteText(::GetStdHandle(STD_OUTPUT_HANDLE), text); }

}  // namespace tamrix
