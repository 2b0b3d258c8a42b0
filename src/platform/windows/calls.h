// Every system call the Windows host's code makes, in one table: the file
// system's, the console's (the terminal's drawing, modes, cursor and keys,
// the writing of text to the standard handles, the control events' handler
// and wake) and the process's. Each entry is its Windows namesake: FALSE
// (or INVALID_HANDLE_VALUE, or a failed wait) and the error left for
// GetLastError on failure. The product calls them through
// `windows_calls`; a test swaps an entry with CallSwap to make the system
// refuse or fail what a real one rarely does.

#ifndef TAMRIX_PLATFORM_WINDOWS_CALLS_H_
#define TAMRIX_PLATFORM_WINDOWS_CALLS_H_

#include <windows.h>

#include "platform/call_swap.h"

namespace tamrix {

struct WindowsCalls {
  // Files; ReadFile and WriteFile also for pipes and files as standard
  // handles (without an offset).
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

  // The standard handles.
  HANDLE (*get_std_handle)(DWORD which);
  BOOL (*set_std_handle)(DWORD which, HANDLE handle);
  // The null device (NUL) opened for reading and writing, inheritable, for
  // a standard handle that is missing; INVALID_HANDLE_VALUE on failure.
  HANDLE (*open_null)();
  // GetConsoleMode and SetConsoleMode, of an input or a screen buffer.
  BOOL (*get_mode)(HANDLE console, DWORD* mode);
  BOOL (*set_mode)(HANDLE console, DWORD mode);

  // The screen buffer.
  BOOL (*get_screen_buffer_info)(HANDLE out, CONSOLE_SCREEN_BUFFER_INFO* info);
  BOOL (*set_cursor_position)(HANDLE out, COORD at);
  BOOL (*get_cursor_info)(HANDLE out, CONSOLE_CURSOR_INFO* cursor);
  BOOL (*set_cursor_info)(HANDLE out, const CONSOLE_CURSOR_INFO* cursor);
  BOOL (*set_text_attribute)(HANDLE out, WORD attributes);
  // FillConsoleOutputCharacterW and FillConsoleOutputAttribute.
  BOOL (*fill_characters)(HANDLE out, WCHAR character, DWORD length, COORD at, DWORD* done);
  BOOL (*fill_attributes)(HANDLE out, WORD attributes, DWORD length, COORD at, DWORD* done);
  // WriteConsoleOutputW.
  BOOL (*write_output)(HANDLE out, const CHAR_INFO* cells, COORD size, COORD from, SMALL_RECT* to);
  // WriteConsoleW.
  BOOL (*write_console)(HANDLE out, const wchar_t* text, DWORD n, DWORD* written);

  // The keys.
  BOOL (*flush_input)(HANDLE in);
  // GetNumberOfConsoleInputEvents and ReadConsoleInputW.
  BOOL (*input_event_count)(HANDLE in, DWORD* waiting);
  BOOL (*read_input)(HANDLE in, INPUT_RECORD* records, DWORD n, DWORD* got);
  // WaitForSingleObject, and WaitForMultipleObjects for any one of them.
  DWORD (*wait_one)(HANDLE handle, DWORD timeout_ms);
  DWORD (*wait_any)(DWORD count, const HANDLE* handles, DWORD timeout_ms);
  // GetLastError, for the calls above that failed.
  DWORD (*last_error)();

  // The control events: SetConsoleCtrlHandler; a manual-reset event, not
  // signalled (null on failure), SetEvent and ResetEvent; a handle of the
  // calling thread that other threads may use (null on failure),
  // CancelSynchronousIo of that thread, and Sleep.
  BOOL (*set_ctrl_handler)(PHANDLER_ROUTINE handler, BOOL add);
  HANDLE (*create_event)();
  BOOL (*set_event)(HANDLE event);
  BOOL (*reset_event)(HANDLE event);
  HANDLE (*this_thread)();
  BOOL (*cancel_io)(HANDLE thread);
  void (*sleep)(DWORD ms);
  decltype(&::SetUnhandledExceptionFilter) set_exception_filter;
};

// The calls the host's code makes: the real ones, but while a test swaps one.
extern WindowsCalls windows_calls;

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_WINDOWS_CALLS_H_
