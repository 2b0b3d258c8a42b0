#include "platform/process.h"

#include <windows.h>

#include <string>

#include "platform/error_line.h"
#include "platform/windows/calls.h"
#include "platform/windows/files.h"
#include "platform/windows/io.h"
#include "platform/windows/text.h"

namespace tamrix {

void EnsureStandardDescriptors() {
  const WindowsCalls& calls = windows_calls;
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = calls.get_std_handle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    const HANDLE null = calls.open_null();
    if (null != nullptr && null != INVALID_HANDLE_VALUE) calls.set_std_handle(which, null);
  }
}

StandardFiles StandardFileIdentities() {
  auto identity = [](DWORD which) -> std::optional<FileIdentity> {
    const HANDLE handle = windows_calls.get_std_handle(which);
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE ||
        windows_calls.get_file_type(handle) != FILE_TYPE_DISK ||
        !windows_calls.get_file_information(handle, &info)) {
      return std::nullopt;
    }
    return IdentityOf(info);
  };
  return {identity(STD_OUTPUT_HANDLE), identity(STD_ERROR_HANDLE)};
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  // Parsed from the UTF-16 command line, since argv in the ANSI code page can lose characters.
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> arguments;
  if (wide != nullptr && count == argc) {
    for (int i = 1; i < count; ++i) arguments.push_back(WideToUtf8(wide[i]));
  } else {
    // Split otherwise than the runtime did (which should not happen): its
    // arguments as they stand.
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  }
  // One block holds the array and its strings, so it is freed only after they are copied.
  if (wide != nullptr) ::LocalFree(wide);
  return arguments;
}

void WriteErrorLine(std::string_view line) {
  WriteText(windows_calls.get_std_handle(STD_ERROR_HANDLE), ErrorLineText(line) + "\n");
}

void WriteOutput(std::string_view text) {
  WriteText(windows_calls.get_std_handle(STD_OUTPUT_HANDLE), text);
}

}  // namespace tamrix
