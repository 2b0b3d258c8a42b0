// Writing to the standard handles on a Windows host.

#ifndef TAMRIX_PLATFORM_WINDOWS_IO_H_
#define TAMRIX_PLATFORM_WINDOWS_IO_H_

#include <windows.h>

#include <string_view>

namespace tamrix {

// Writes UTF-8 text to a handle: to a console as UTF-16, to anything else as
// the bytes themselves (no line-end translation). False on an error, which
// GetLastError then gives.
bool WriteText(HANDLE handle, std::string_view text);

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_WINDOWS_IO_H_
