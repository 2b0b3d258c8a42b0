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

  // The standard handles; the null device (NUL) opened for reading and
  // writing, inheritable, for a standard handle that is missing
  // (INVALID_HANDLE_VALUE on failure).
  decltype(&::GetStdHandle) get_std_handle;
  decltype(&::SetStdHandle) set_std_handle;
  HANDLE (*open_null)();
  // Of an input or a screen buffer.
  decltype(&::GetConsoleMode) get_mode;
  decltype(&::SetConsoleMode) set_mode;

  // The screen buffer.
  decltype(&::GetConsoleScreenBufferInfo) get_screen_buffer_info;
  decltype(&::SetConsoleCursorPosition) set_cursor_position;
  decltype(&::GetConsoleCursorInfo) get_cursor_info;
  decltype(&::SetConsoleCursorInfo) set_cursor_info;
  decltype(&::SetConsoleTextAttribute) set_text_attribute;
  decltype(&::FillConsoleOutputCharacterW) fill_characters;
  decltype(&::FillConsoleOutputAttribute) fill_attributes;
  decltype(&::WriteConsoleOutputW) write_output;
  // WriteConsoleW without its reserved argument.
  BOOL (*write_console)(HANDLE out, const wchar_t* text, DWORD n, DWORD* written);

  // The keys.
  decltype(&::FlushConsoleInputBuffer) flush_input;
  decltype(&::GetNumberOfConsoleInputEvents) input_event_count;
  decltype(&::ReadConsoleInputW) read_input;
  decltype(&::WaitForSingleObject) wait_one;
  // WaitForMultipleObjects for any one of them.
  DWORD (*wait_any)(DWORD count, const HANDLE* handles, DWORD timeout_ms);

  // The control events and the crash.
  decltype(&::SetConsoleCtrlHandler) set_ctrl_handler;
  // A manual-reset event, not signalled; null on failure.
  HANDLE (*create_event)();
  decltype(&::SetEvent) set_event;
  decltype(&::ResetEvent) reset_event;
  // A handle of the calling thread that other threads may use; null on failure.
  HANDLE (*this_thread)();
  decltype(&::CancelSynchronousIo) cancel_io;
  decltype(&::Sleep) sleep;
  decltype(&::SetUnhandledExceptionFilter) set_exception_filter;
};

// The calls the host's code makes: the real ones, but while a test swaps one.
extern WindowsCalls windows_calls;

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_WINDOWS_CALLS_H_
