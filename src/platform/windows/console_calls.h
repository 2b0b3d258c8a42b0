// Every call the Windows host's console code makes (the terminal's drawing,
// modes, cursor and keys, the writing of text to the standard handles, and
// the control events' handler and wake),
// in one table. Each terminal holds the table it was given (the real calls
// by default), so that a test replaces a call entry by entry to make the
// console refuse or fail what a real one rarely does, or stands in for a
// console where there is none. Each entry is its Windows namesake: FALSE
// (or a failed wait) and the error left for GetLastError on failure.

#ifndef TAMRIX_PLATFORM_WINDOWS_CONSOLE_CALLS_H_
#define TAMRIX_PLATFORM_WINDOWS_CONSOLE_CALLS_H_

#include <windows.h>

#include <functional>

namespace tamrix {

struct WindowsConsoleCalls {
  // The standard handles.
  std::function<HANDLE(DWORD which)> get_std_handle;
  std::function<BOOL(DWORD which, HANDLE handle)> set_std_handle;
  // The null device (NUL) opened for reading and writing, inheritable, for
  // a standard handle that is missing; INVALID_HANDLE_VALUE on failure.
  std::function<HANDLE()> open_null;
  // GetConsoleMode and SetConsoleMode, of an input or a screen buffer.
  std::function<BOOL(HANDLE console, DWORD* mode)> get_mode;
  std::function<BOOL(HANDLE console, DWORD mode)> set_mode;

  // The screen buffer.
  std::function<BOOL(HANDLE out, CONSOLE_SCREEN_BUFFER_INFO* info)> get_screen_buffer_info;
  std::function<BOOL(HANDLE out, COORD at)> set_cursor_position;
  std::function<BOOL(HANDLE out, CONSOLE_CURSOR_INFO* cursor)> get_cursor_info;
  std::function<BOOL(HANDLE out, const CONSOLE_CURSOR_INFO* cursor)> set_cursor_info;
  std::function<BOOL(HANDLE out, WORD attributes)> set_text_attribute;
  // FillConsoleOutputCharacterW and FillConsoleOutputAttribute.
  std::function<BOOL(HANDLE out, WCHAR character, DWORD length, COORD at, DWORD* done)>
      fill_characters;
  std::function<BOOL(HANDLE out, WORD attributes, DWORD length, COORD at, DWORD* done)>
      fill_attributes;
  // WriteConsoleOutputW.
  std::function<BOOL(HANDLE out, const CHAR_INFO* cells, COORD size, COORD from,
                     SMALL_RECT* region)>
      write_output;
  // WriteConsoleW, and WriteFile without an offset (a pipe or a file).
  std::function<BOOL(HANDLE out, const wchar_t* text, DWORD n, DWORD* written)> write_console;
  std::function<BOOL(HANDLE out, const void* bytes, DWORD n, DWORD* written)> write_file;

  // The keys.
  std::function<BOOL(HANDLE in)> flush_input;
  // GetNumberOfConsoleInputEvents and ReadConsoleInputW.
  std::function<BOOL(HANDLE in, DWORD* waiting)> input_event_count;
  std::function<BOOL(HANDLE in, INPUT_RECORD* records, DWORD n, DWORD* got)> read_input;
  // ReadFile without an offset (keys from a pipe or a file).
  std::function<BOOL(HANDLE in, void* bytes, DWORD n, DWORD* got)> read_file;
  // WaitForSingleObject, and WaitForMultipleObjects for any one of them.
  std::function<DWORD(HANDLE handle, DWORD timeout_ms)> wait_one;
  std::function<DWORD(DWORD count, const HANDLE* handles, DWORD timeout_ms)> wait_any;
  // GetLastError, for the calls above that failed.
  std::function<DWORD()> last_error;

  // The control events: SetConsoleCtrlHandler; a manual-reset event, not
  // signalled (null on failure), SetEvent and ResetEvent; a handle of the
  // calling thread that other threads may use (null on failure),
  // CancelSynchronousIo of that thread, and Sleep.
  std::function<BOOL(PHANDLER_ROUTINE handler, BOOL add)> set_ctrl_handler;
  std::function<HANDLE()> create_event;
  std::function<BOOL(HANDLE event)> set_event;
  std::function<BOOL(HANDLE event)> reset_event;
  std::function<HANDLE()> this_thread;
  std::function<BOOL(HANDLE thread)> cancel_io;
  std::function<void(DWORD ms)> sleep;
};

// The real calls.
WindowsConsoleCalls RealWindowsConsoleCalls();

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_WINDOWS_CONSOLE_CALLS_H_
