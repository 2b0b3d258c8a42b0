// The host the program is built for: its terminal (display, keyboard,
// signals), file system and environment, and the process-wide helpers.

#ifndef TAMRIX_PLATFORM_HOST_H_
#define TAMRIX_PLATFORM_HOST_H_

#include "platform/process.h"

#ifdef _WIN32
#include "platform/windows/files.h"
#include "platform/windows/terminal.h"
#else
#include "platform/posix/files.h"
#include "platform/posix/terminal.h"
#endif

namespace tamrix {

#ifdef _WIN32
using HostTerminal = WindowsTerminal;
using HostFileSystem = WindowsFileSystem;
using HostEnvironment = WindowsEnvironment;
#else
using HostTerminal = PosixTerminal;
using HostFileSystem = PosixFileSystem;
using HostEnvironment = PosixEnvironment;
#endif

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_HOST_H_
