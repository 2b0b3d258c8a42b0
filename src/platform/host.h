// The host the program is built for: its terminal (display, keyboard,
// signals), file system and environment, the signals alone for a run
// without a screen, and the process-wide helpers.

#ifndef TAMRIX_PLATFORM_HOST_H_
#define TAMRIX_PLATFORM_HOST_H_

#include "platform/process.h"

#ifdef _WIN32
#include "platform/windows/files.h"
#include "platform/windows/signals.h"
#include "platform/windows/terminal.h"
#else
#include "platform/posix/files.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal.h"
#endif

namespace tamrix {

#ifdef _WIN32
using HostFileSystem = WindowsFileSystem;
using HostEnvironment = WindowsEnvironment;
using HostSignals = WindowsSignalWatch;
#else
using HostFileSystem = PosixFileSystem;
using HostEnvironment = PosixEnvironment;
using HostSignals = PosixSignalWatch;
#endif

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_HOST_H_
