// Every system call the Windows host's file code makes, in one table, each
// entry its Windows namesake: FALSE (or INVALID_HANDLE_VALUE) and the error
// left for GetLastError on failure. The product calls them through
// `windows_calls`; a test swaps an entry with CallSwap to make the system
// refuse or fail what a real one rarely does.

#ifndef TAMRIX_PLATFORM_WINDOWS_CALLS_H_
#define TAMRIX_PLATFORM_WINDOWS_CALLS_H_

#include <windows.h>

#include "platform/call_swap.h"

namespace tamrix {

struct WindowsCalls {
  decltype(&::CreateFileW) create_file;
  decltype(&::ReadFile) read_file;
  decltype(&::WriteFile) write_file;
  decltype(&::LockFileEx) lock_file;
  decltype(&::UnlockFileEx) unlock_file;
  decltype(&::FlushFileBuffers) flush_file_buffers;
  decltype(&::CloseHandle) close_handle;
  decltype(&::GetFileSizeEx) get_file_size;
  decltype(&::GetFileTime) get_file_time;
  decltype(&::GetFileType) get_file_type;
  decltype(&::GetFileInformationByHandle) get_file_information;
  decltype(&::GetFileAttributesW) get_file_attributes;
  decltype(&::SetFileInformationByHandle) set_file_information;
  decltype(&::GetEnvironmentVariableW) get_environment_variable;
};

// The calls the host's code makes: the real ones, but while a test swaps one.
extern WindowsCalls windows_calls;

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_WINDOWS_CALLS_H_
