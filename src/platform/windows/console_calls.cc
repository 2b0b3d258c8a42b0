#include "platform/windows/console_calls.h"

namespace tamrix {

WindowsConsoleCalls RealWindowsConsoleCalls() {
  WindowsConsoleCalls calls;
  calls.get_std_handle = [](DWORD which) { return ::GetStdHandle(which); };
  calls.set_std_handle = [](DWORD which, HANDLE handle) { return ::SetStdHandle(which, handle); };
  calls.open_null = [] {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         &inherit, OPEN_EXISTING, 0, nullptr);
  };
  calls.get_mode = [](HANDLE console, DWORD* mode) { return ::GetConsoleMode(console, mode); };
  calls.set_mode = [](HANDLE console, DWORD mode) { return ::SetConsoleMode(console, mode); };
  calls.get_screen_buffer_info = [](HANDLE out, CONSOLE_SCREEN_BUFFER_INFO* info) {
    return ::GetConsoleScreenBufferInfo(out, info);
  };
  calls.set_cursor_position = [](HANDLE out, COORD at) {
    return ::SetConsoleCursorPosition(out, at);
  };
  calls.get_cursor_info = [](HANDLE out, CONSOLE_CURSOR_INFO* cursor) {
    return ::GetConsoleCursorInfo(out, cursor);
  };
  calls.set_cursor_info = [](HANDLE out, const CONSOLE_CURSOR_INFO* cursor) {
    return ::SetConsoleCursorInfo(out, cursor);
  };
  calls.set_text_attribute = [](HANDLE out, WORD attributes) {
    return ::SetConsoleTextAttribute(out, attributes);
  };
  calls.fill_characters = [](HANDLE out, WCHAR character, DWORD length, COORD at, DWORD* done) {
    return ::FillConsoleOutputCharacterW(out, character, length, at, done);
  };
  calls.fill_attributes = [](HANDLE out, WORD attributes, DWORD length, COORD at, DWORD* done) {
    return ::FillConsoleOutputAttribute(out, attributes, length, at, done);
  };
  calls.write_output = [](HANDLE out, const CHAR_INFO* cells, COORD size, COORD from,
                          SMALL_RECT* region) {
    return ::WriteConsoleOutputW(out, cells, size, from, region);
  };
  calls.write_console = [](HANDLE out, const wchar_t* text, DWORD n, DWORD* written) {
    return ::WriteConsoleW(out, text, n, written, nullptr);
  };
  calls.write_file = [](HANDLE out, const void* bytes, DWORD n, DWORD* written) {
    return ::WriteFile(out, bytes, n, written, nullptr);
  };
  calls.flush_input = [](HANDLE in) { return ::FlushConsoleInputBuffer(in); };
  calls.input_event_count = [](HANDLE in, DWORD* waiting) {
    return ::GetNumberOfConsoleInputEvents(in, waiting);
  };
  calls.read_input = [](HANDLE in, INPUT_RECORD* records, DWORD n, DWORD* got) {
    return ::ReadConsoleInputW(in, records, n, got);
  };
  calls.read_file = [](HANDLE in, void* bytes, DWORD n, DWORD* got) {
    return ::ReadFile(in, bytes, n, got, nullptr);
  };
  calls.wait_one = [](HANDLE handle, DWORD timeout_ms) {
    return ::WaitForSingleObject(handle, timeout_ms);
  };
  calls.wait_any = [](DWORD count, const HANDLE* handles, DWORD timeout_ms) {
    return ::WaitForMultipleObjects(count, handles, FALSE, timeout_ms);
  };
  calls.last_error = [] { return ::GetLastError(); };
  calls.set_ctrl_handler = [](PHANDLER_ROUTINE handler, BOOL add) {
    return ::SetConsoleCtrlHandler(handler, add);
  };
  calls.create_event = [] { return ::CreateEventW(nullptr, TRUE, FALSE, nullptr); };
  calls.set_event = [](HANDLE event) { return ::SetEvent(event); };
  calls.reset_event = [](HANDLE event) { return ::ResetEvent(event); };
  calls.this_thread = [] {
    HANDLE thread = nullptr;
    ::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentThread(), ::GetCurrentProcess(), &thread,
                      0, FALSE, DUPLICATE_SAME_ACCESS);
    return thread;
  };
  calls.cancel_io = [](HANDLE thread) { return ::CancelSynchronousIo(thread); };
  calls.sleep = [](DWORD ms) { ::Sleep(ms); };
  return calls;
}

}  // namespace tamrix
