// Writing to the standard handles on a Windows host.

#ifndef TAMRIX_PLATFORM_WINDOWS_IO_H_
#define TAMRIX_PLATFORM_WINDOWS_IO_H_

#include <windows.h>

#include <string_view>

#include "platform/windows/calls.h"

namespace tamrix {

// Writes UTF-8 text to a handle: to a console as UTF-16, to anything else as
// the bytes themselves (no line-end translation). False on an error, which
// GetLastError then gives.
bool WriteText(HANDLE handle, std::string_view text);
// The same by the calls given.
bool WriteText(const WindowsCalls& calls, HANDLE handle, std::string_view text);

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_WINDOWS_IO_H_
