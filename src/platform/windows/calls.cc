#include "platform/windows/calls.h"

namespace tamrix {

WindowsCalls windows_calls = {
    .create_file = ::CreateFileW,
    .read_file = ::ReadFile,
    .write_file = ::WriteFile,
    .lock_file = ::LockFileEx,
    .unlock_file = ::UnlockFileEx,
    .flush_file_buffers = ::FlushFileBuffers,
    .close_handle = ::CloseHandle,
    .get_file_size = ::GetFileSizeEx,
    .get_file_time = ::GetFileTime,
    .get_file_type = ::GetFileType,
    .get_file_information = ::GetFileInformationByHandle,
    .get_file_attributes = ::GetFileAttributesW,
    .set_file_information = ::SetFileInformationByHandle,
    .get_environment_variable = ::GetEnvironmentVariableW,
};

}  // namespace tamrix
