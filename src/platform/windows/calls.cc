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
    .get_std_handle = [](DWORD which) { return ::GetStdHandle(which); },
    .set_std_handle = [](DWORD which, HANDLE handle) { return ::SetStdHandle(which, handle); },
    .open_null =
        [] {
          SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
          return ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                               nullptr);
        },
    .get_mode = [](HANDLE console, DWORD* mode) { return ::GetConsoleMode(console, mode); },
    .set_mode = [](HANDLE console, DWORD mode) { return ::SetConsoleMode(console, mode); },
    .get_screen_buffer_info =
        [](HANDLE out, CONSOLE_SCREEN_BUFFER_INFO* info) {
          return ::GetConsoleScreenBufferInfo(out, info);
        },
    .set_cursor_position = [](HANDLE out, COORD at) { return ::SetConsoleCursorPosition(out, at); },
    .get_cursor_info =
        [](HANDLE out, CONSOLE_CURSOR_INFO* cursor) { return ::GetConsoleCursorInfo(out, cursor); },
    .set_cursor_info =
        [](HANDLE out, const CONSOLE_CURSOR_INFO* cursor) {
          return ::SetConsoleCursorInfo(out, cursor);
        },
    .set_text_attribute =
        [](HANDLE out, WORD attributes) { return ::SetConsoleTextAttribute(out, attributes); },
    .fill_characters =
        [](HANDLE out, WCHAR character, DWORD length, COORD at, DWORD* done) {
          return ::FillConsoleOutputCharacterW(out, character, length, at, done);
        },
    .fill_attributes =
        [](HANDLE out, WORD attributes, DWORD length, COORD at, DWORD* done) {
          return ::FillConsoleOutputAttribute(out, attributes, length, at, done);
        },
    .write_output =
        [](HANDLE out, const CHAR_INFO* cells, COORD size, COORD from, SMALL_RECT* region) {
          return ::WriteConsoleOutputW(out, cells, size, from, region);
        },
    .write_console = [](HANDLE out, const wchar_t* text, DWORD n,
                        DWORD* written) { return ::WriteConsoleW(out, text, n, written, nullptr); },
    .flush_input = [](HANDLE in) { return ::FlushConsoleInputBuffer(in); },
    .input_event_count =
        [](HANDLE in, DWORD* waiting) { return ::GetNumberOfConsoleInputEvents(in, waiting); },
    .read_input = [](HANDLE in, INPUT_RECORD* records, DWORD n,
                     DWORD* got) { return ::ReadConsoleInputW(in, records, n, got); },
    .wait_one = [](HANDLE handle,
                   DWORD timeout_ms) { return ::WaitForSingleObject(handle, timeout_ms); },
    .wait_any =
        [](DWORD count, const HANDLE* handles, DWORD timeout_ms) {
          return ::WaitForMultipleObjects(count, handles, FALSE, timeout_ms);
        },
    .last_error = [] { return ::GetLastError(); },
    .set_ctrl_handler = [](PHANDLER_ROUTINE handler,
                           BOOL add) { return ::SetConsoleCtrlHandler(handler, add); },
    .create_event = [] { return ::CreateEventW(nullptr, TRUE, FALSE, nullptr); },
    .set_event = [](HANDLE event) { return ::SetEvent(event); },
    .reset_event = [](HANDLE event) { return ::ResetEvent(event); },
    .this_thread =
        [] {
          HANDLE thread = nullptr;
          ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(),
                            &thread, 0, FALSE, DUPLICATE_SAME_ACCESS);
          return thread;
        },
    .cancel_io = [](HANDLE thread) { return ::CancelSynchronousIo(thread); },
    .sleep = [](DWORD ms) { ::Sleep(ms); },
    .set_exception_filter = ::SetUnhandledExceptionFilter,
};

}  // namespace tamrix
