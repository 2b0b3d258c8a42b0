#include "platform/process.h"

#include <windows.h>

#include <string>

#include "platform/error_line.h"
#include "platform/windows/io.h"

namespace tamrix {

void EnsureStandardDescriptors() {
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = ::GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE null =
        ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      &inherit, OPEN_EXISTING, 0, nullptr);
    if (null != nullptr && null != INVALID_HANDLE_VALUE) ::SetStdHandle(which, null);
  }
}

void WriteErrorLine(std::string_view line) {
  WriteText(::GetStdHandle(STD_ERROR_HANDLE), ErrorLineText(line) + "\n");
}

void WriteOutput(std::string_view text) { WriteText(::GetStdHandle(STD_OUTPUT_HANDLE), text); }

}  // namespace tamrix
