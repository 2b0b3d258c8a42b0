// The host the program is built for, as the program's entry sees it: made
// by each host's folder, with no header of the system here. The terminal is
// HostTerminal (terminal.h), the signals alone HostSignalWatch (signals.h),
// the process-wide helpers are in process.h.

#ifndef TAMRIX_PLATFORM_HOST_H_
#define TAMRIX_PLATFORM_HOST_H_

#include <memory>

#include "platform/environment.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "platform/terminal.h"

namespace tamrix {

// The process environment.
std::unique_ptr<Environment> MakeHostEnvironment();

// The host's files, with the drive variables of `env`, which must outlive
// them.
std::unique_ptr<FileSystem> MakeHostFileSystem(const Environment& env);

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_HOST_H_
