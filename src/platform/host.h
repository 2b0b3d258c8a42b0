// The platform the program is built for: its terminal (display, keyboard,
// signals), file system and environment, and the process-wide helpers.

#ifndef TAMRIX_PLATFORM_HOST_H_
#define TAMRIX_PLATFORM_HOST_H_

#include "platform/posix_files.h"
#include "platform/posix_terminal.h"

namespace tamrix {

using HostTerminal = PosixTerminal;
using HostFileSystem = PosixFileSystem;
using HostEnvironment = PosixEnvironment;

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_HOST_H_
