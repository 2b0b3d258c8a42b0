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
    .get_std_handle = ::GetStdHandle,
    .set_std_handle = ::SetStdHandle,
    .open_null =
        [] {
          SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
          return ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                               nullptr);
        },
    .get_mode = ::GetConsoleMode,
    .set_mode = ::SetConsoleMode,
    .get_screen_buffer_info = ::GetConsoleScreenBufferInfo,
    .set_cursor_position = ::SetConsoleCursorPosition,
    .get_cursor_info = ::GetConsoleCursorInfo,
    .set_cursor_info = ::SetConsoleCursorInfo,
    .set_text_attribute = ::SetConsoleTextAttribute,
    .fill_characters = ::FillConsoleOutputCharacterW,
    .fill_attributes = ::FillConsoleOutputAttribute,
    .write_output = ::WriteConsoleOutputW,
    .write_console = [](HANDLE out, const wchar_t* text, DWORD n,
                        DWORD* written) { return ::WriteConsoleW(out, text, n, written, nullptr); },
    .flush_input = ::FlushConsoleInputBuffer,
    .input_event_count = ::GetNumberOfConsoleInputEvents,
    .read_input = ::ReadConsoleInputW,
    .wait_one = ::WaitForSingleObject,
    .wait_any =
        [](DWORD count, const HANDLE* handles, DWORD timeout_ms) {
          return ::WaitForMultipleObjects(count, handles, FALSE, timeout_ms);
        },
    .set_ctrl_handler = ::SetConsoleCtrlHandler,
    .create_event = [] { return ::CreateEventW(nullptr, TRUE, FALSE, nullptr); },
    .set_event = ::SetEvent,
    .reset_event = ::ResetEvent,
    .this_thread =
        [] {
          HANDLE thread = nullptr;
          ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                            &thread, 0, FALSE, DUPLICATE_SAME_ACCESS);
          return thread;
        },
    .cancel_io = ::CancelSynchronousIo,
    .sleep = ::Sleep,
    .set_exception_filter = ::SetUnhandledExceptionFilter,
};

}  // namespace tamrix
