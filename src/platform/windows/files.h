// Files and the environment on a Windows host.
//
// DOS paths are native there and are used as they stand: drive letters,
// backslashes, UNC paths and the file system's own case-insensitive lookup.
// Only a drive X: that TAMRIX_DRIVE_X maps (DOSBox's "mount c C:\DOSBOX")
// is the folder it names, a Windows or UNC path, as on POSIX. Bytes 128-255
// of a DOS path are code page 437 characters, converted to UTF-16; a host
// path (a file named on the command line, OpenHostFile) is UTF-8, as
// ProgramArguments gives it. A path holding a byte 0-31 is refused. Files are
// opened with read and write sharing, so that the BBS may keep them open, and
// are read and written at explicit offsets.

#ifndef TAMRIX_PLATFORM_WINDOWS_FILES_H_
#define TAMRIX_PLATFORM_WINDOWS_FILES_H_

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/environment.h"
#include "platform/files.h"

namespace tamrix {

// Variables looked up by name as the host does (Windows ignores the case of
// the name); the value's characters as code page 437 bytes, '?' for those
// the code page lacks.
class WindowsEnvironment : public Environment {
 public:
  std::string Get(std::string_view name) const override;
};

// The volume and the file's index on it.
FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info);

// The system's text for an error code, in UTF-8, without the final period
// and line end ("Access is denied").
std::string WindowsErrorText(DWORD error);

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_WINDOWS_FILES_H_
