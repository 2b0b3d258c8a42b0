#include "platform/windows/terminal.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/ansi_renderer.h"
#include "platform/cp437.h"
#include "platform/frame_queue.h"
#include "platform/input_query_pacer.h"
#include "platform/key_decoder.h"
#include "platform/windows/console_cells.h"
#include "platform/windows/console_writer.h"
#include "platform/windows/files.h"
#include "platform/windows/io.h"
#include "platform/windows/keys.h"
#include "platform/windows/signals.h"

namespace tamrix {
namespace {

// How long the final screen waits at a time for the console to take the
// frame before it, between two looks for a control event.
constexpr std::uint32_t kFreeWaitMs = 50;
// How long it waits, once an event ended the run, for a console that takes
// nothing.
constexpr std::uint32_t kLastWaitMs = 1'000;
// Console input events taken by one read, and script bytes by one read.
constexpr DWORD kEventChunk = 64;
constexpr DWORD kScriptChunk = 4096;
// Keys held at most; a flood of typed-ahead keys beyond this waits in the
// console's own buffer.
constexpr std::size_t kMaxQueuedKeys = 256;

// The window's place in the screen buffer.
struct Window {
  SHORT top = 0;
  SHORT left = 0;
  int rows = kScreenRows;
  int columns = kScreenColumns;
  friend bool operator==(const Window&, const Window&) = default;
};

bool QueryWindow(const WindowsCalls& calls, HANDLE out, Window& window) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!calls.get_screen_buffer_info(out, &info)) return false;
  window.top = info.srWindow.Top;
  window.left = info.srWindow.Left;
  window.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  window.columns = info.srWindow.Right - info.srWindow.Left + 1;
  return window.rows > 0 && window.columns > 0;
}

// Whether the console really follows virtual-terminal sequences once it
// took the mode (some consoles take it and pass the sequences by): a cursor
// placement must move the console's own cursor. The cursor is put back.
bool FollowsVirtualTerminal(const WindowsCalls& calls, HANDLE out) {
  CONSOLE_SCREEN_BUFFER_INFO before;
  if (!calls.get_screen_buffer_info(out, &before)) return false;
  const COORD at = before.dwCursorPosition;
  // Row and column 2 of the window, or 3 if the cursor stands there already.
  const bool on_two = at.X - before.srWindow.Left == 1 && at.Y - before.srWindow.Top == 1;
  const int place = on_two ? 3 : 2;
  const std::string probe = "\x1b[" + std::to_string(place) + ";" + std::to_string(place) + "H";
  CONSOLE_SCREEN_BUFFER_INFO after;
  const bool moved = WriteText(calls, out, probe) && calls.get_screen_buffer_info(out, &after) &&
                     after.dwCursorPosition.X == before.srWindow.Left + place - 1 &&
                     after.dwCursorPosition.Y == before.srWindow.Top + place - 1;
  calls.set_cursor_position(out, at);
  return moved;
}

ConsoleKeyEvent KeyEventOf(const KEY_EVENT_RECORD& record) {
  ConsoleKeyEvent event;
  event.key_down = record.bKeyDown != 0;
  event.virtual_key = record.wVirtualKeyCode;
  event.scan_code = record.wVirtualScanCode;
  event.character = record.uChar.UnicodeChar;
  event.control_state = record.dwControlKeyState;
  return event;
}

// What follows a virtual-terminal frame: the run goes on, or the console is
// handed back (the frame and the leave sequence sent whole).
enum class AfterFrame { kStay, kLeave };

}  // namespace

struct WindowsParts final : HostTerminal::Impl, FrameWriter {
  WindowsParts(const TerminalOptions& options, const Clock& clock, WindowsCalls calls)
      : options(options), clock(clock), calls(std::move(calls)), queue(clock, *this) {}

  void Start() override;
  TerminalEnd Finish(const CellGrid& cells) override;
  void Abandon() override;
  void Bell() override { bell = true; }
  void Invalidate() override {
    front.known = false;
    legacy_known = false;
  }
  void Present(const CellGrid& cells, Presentation presentation) override;
  // Output that is not a console never shows such frames.
  bool FrameDue() override { return output_console; }
  Key Poll() override;
  Key Wait() override;
  // A console shown is tended (frames come with the polls) whether or not keys come.
  bool KeysMayCome() const override { return output_console || keys.Reading() || keys.HasKey(); }

  void Draw(const CellGrid& cells, Presentation presentation);
  WriteSomeResult WriteSome(std::string_view bytes) override;
  bool SendAll();
  bool DrawVirtualTerminal(const CellGrid& cells, AfterFrame after);
  void DrawLegacy(const CellGrid& cells);
  void ClearLegacyWindow();
  void LeaveLegacy();
  void Restore();
  ConsoleRestore Restoration() const;
  bool ReadConsoleKeys();
  void FillScriptKeys();

  const TerminalOptions options;
  const Clock& clock;
  const WindowsCalls calls;
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  bool input_console = false;
  bool output_console = false;

  // The console as it was, put back at the end.
  DWORD saved_input_mode = 0;
  DWORD saved_output_mode = 0;
  bool input_mode_set = false;
  bool output_mode_set = false;
  CONSOLE_CURSOR_INFO saved_cursor{25, TRUE};
  bool cursor_hidden = false;
  WORD saved_attributes = 0x07;

  // Display.
  bool virtual_terminal = false;
  Window window;
  TerminalShape shape;
  FrontScreen front;         // virtual-terminal output
  CellGrid legacy_front{};   // what WriteConsoleOutputW last wrote
  bool legacy_known = true;  // until the first frame: assumed blank, as on a terminal
  bool bell = false;
  bool clipped = false;        // a frame drawn left out a cell that showed something
  bool output_broken = false;  // a write of cells failed
  // Virtual-terminal frames go by the writer's thread, through the queue of
  // what it has not taken (with the pace of frames shared with POSIX). The
  // queue's error is that of the first frame write that failed; a control
  // event that ends the wait for the final screen leaves it cut.
  std::unique_ptr<ConsoleWriter> writer;
  FrameQueue queue;

  // Keyboard.
  KeySource keys;
  InputQueryPacer input_pacer{clock};  // whether a poll asks the console
};

void WindowsParts::Start() {
  in = calls.get_std_handle(STD_INPUT_HANDLE);
  out = calls.get_std_handle(STD_OUTPUT_HANDLE);
  input_console = calls.get_mode(in, &saved_input_mode) != 0;
  output_console = calls.get_mode(out, &saved_output_mode) != 0;
  keys = KeySource(input_console, options.keys_from_stdin);
  InstallControlHandler();
  if (input_console) {
    // Key events only; Ctrl-C stays a control event; no selection with the
    // mouse, which would hold the output.
    DWORD mode = (saved_input_mode | ENABLE_PROCESSED_INPUT | ENABLE_EXTENDED_FLAGS) &
                 ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                                     ENABLE_WINDOW_INPUT | ENABLE_QUICK_EDIT_MODE |
                                     ENABLE_VIRTUAL_TERMINAL_INPUT);
    input_mode_set = calls.set_mode(in, mode) != 0;
  }
  if (output_console) {
    output_mode_set = calls.set_mode(out, saved_output_mode | ENABLE_PROCESSED_OUTPUT |
                                              ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    virtual_terminal = output_mode_set && FollowsVirtualTerminal(calls, out);
    if (output_mode_set && !virtual_terminal) {
      calls.set_mode(out, saved_output_mode);
      output_mode_set = false;
    }
    if (virtual_terminal) writer = std::make_unique<ConsoleWriter>(calls, out);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (calls.get_screen_buffer_info(out, &info)) saved_attributes = info.wAttributes;
    QueryWindow(calls, out, window);
    shape.rows = window.rows;
    shape.columns = window.columns;
    shape.utf8 = true;  // written as UTF-16, whatever the code page
    if (calls.get_cursor_info(out, &saved_cursor)) {
      CONSOLE_CURSOR_INFO hidden = saved_cursor;
      hidden.bVisible = FALSE;
      cursor_hidden = calls.set_cursor_info(out, &hidden) != 0;
    }
  }
  SetEmergencyRestore(Restoration());
}

// What puts the console back as it was found.
ConsoleRestore WindowsParts::Restoration() const {
  ConsoleRestore restore;
  if (input_mode_set) {
    restore.input = in;
    restore.input_mode = saved_input_mode;
  }
  if (output_console) {
    restore.output = out;
    restore.output_mode = saved_output_mode;
    restore.cursor = saved_cursor;
    restore.cursor_hidden = cursor_hidden;
    restore.output_mode_set = output_mode_set;
    restore.attributes = saved_attributes;
    restore.reset_sequence = virtual_terminal;
  }
  return restore;
}

TerminalEnd WindowsParts::Finish(const CellGrid& cells) {
  TerminalEnd end;
  bool cut = false;  // a control event ended the wait for the final screen
  if (!output_console) {
    if (!WriteText(calls, out, ScreenDump(cells))) {
      // A reader that stopped reading (a closed pipe) is no failure.
      const DWORD error = calls.last_error();
      if (error != ERROR_BROKEN_PIPE && error != ERROR_NO_DATA) {
        end.Unwritten(WindowsErrorText(error));
      }
    }
  } else if (virtual_terminal) {
    cut = DrawVirtualTerminal(cells, AfterFrame::kLeave);
  } else {
    DrawLegacy(cells);
    LeaveLegacy();
  }
  Restore();
  if (queue.Error() != 0) {
    end.Unwritten(WindowsErrorText(static_cast<DWORD>(queue.Error())));
  } else if (cut) {
    end.Cut(PendingHostSignal());
  }
  if (clipped) end.notices.push_back(kClippedNotice);
  return end;
}

void WindowsParts::Abandon() {
  if (output_console && virtual_terminal) {
    queue.Unsent() += LeaveSequence(shape.rows);
    SendAll();
  } else if (output_console) {
    LeaveLegacy();
  }
  Restore();
}

// As a crash would, but without the colour reset, which the leave sequence
// has sent.
void WindowsParts::Restore() {
  if (input_console) calls.flush_input(in);  // keys left over never reach the shell
  ConsoleRestore restore = Restoration();
  restore.reset_sequence = false;
  PutConsoleBack(calls, restore);
  input_mode_set = false;
  cursor_hidden = false;
  output_mode_set = false;
  ClearEmergencyRestore();
  RemoveControlHandler();
}

void WindowsParts::Present(const CellGrid& cells, Presentation presentation) {
  if (!output_console || output_broken || queue.Error() != 0) return;
  if (presentation == Presentation::kMaySkip && !queue.MayDraw()) return;
  Draw(cells, presentation);
}

void WindowsParts::Draw(const CellGrid& cells, Presentation presentation) {
  if (virtual_terminal) {
    // A frame only offered waits for the console to take the last one.
    if (presentation == Presentation::kMaySkip && !queue.CaughtUp()) return;
    DrawVirtualTerminal(cells, AfterFrame::kStay);
  } else {
    DrawLegacy(cells);
  }
  queue.Drew();
}

WriteSomeResult WindowsParts::WriteSome(std::string_view bytes) {
  return writer != nullptr ? writer->WriteSome(bytes) : WriteSomeResult{};
}

// Sends what the console has not taken, waiting for it as long as it
// takes; the control event that ended the run does not end the wait, a
// further one does, or kLastWaitMs in which the console takes nothing: the
// rest then stays in the queue (false). A failed write ends the writing for
// good.
bool WindowsParts::SendAll() {
  std::uint32_t idle_ms = 0;  // since the console last took bytes
  const auto cut = [&] {
    return PendingHostSignal() != 0 && (ControlEventCameAgain() || idle_ms >= kLastWaitMs);
  };
  while (!queue.Empty() && queue.Error() == 0 && writer != nullptr) {
    if (cut()) return false;
    const WriteSomeResult sent = queue.SendOnce();
    if (sent.written > 0) idle_ms = 0;
    if (sent.error == 0 && sent.written == 0 && !writer->WaitFree(kFreeWaitMs)) {
      idle_ms += kFreeWaitMs;
    }
  }
  // What the thread was given last is written before the console is put
  // back.
  while (writer != nullptr && !writer->WaitFree(kFreeWaitMs)) {
    idle_ms += kFreeWaitMs;
    if (cut()) return false;
  }
  return queue.Error() == 0;
}

// With kLeave, the frame and the leave sequence are sent whole; true when
// a control event cut the wait for the console to take them.
bool WindowsParts::DrawVirtualTerminal(const CellGrid& cells, AfterFrame after) {
  Window now;
  if (QueryWindow(calls, out, now) && !(now == window)) {
    window = now;
    shape.rows = window.rows;
    shape.columns = window.columns;
    front.known = false;  // resized or scrolled: paint it all again
  }
  std::string& bytes = queue.Unsent();
  if (bell) bytes += '\a';
  bell = false;
  RenderFrame(cells, shape, front, bytes);
  if (!clipped) clipped = LostCells(cells, shape);
  if (after == AfterFrame::kStay) {
    queue.Send();
    return false;
  }
  bytes += LeaveSequence(shape.rows);
  return !SendAll() && queue.Error() == 0;
}

void WindowsParts::ClearLegacyWindow() {
  for (int row = 0; row < window.rows; ++row) {
    const COORD at{window.left, static_cast<SHORT>(window.top + row)};
    DWORD done = 0;
    const auto length = static_cast<DWORD>(window.columns);
    calls.fill_characters(out, L' ', length, at, &done);
    calls.fill_attributes(out, 0x07, length, at, &done);
  }
}

void WindowsParts::DrawLegacy(const CellGrid& cells) {
  Window now;
  if (QueryWindow(calls, out, now) && !(now == window)) {
    window = now;
    legacy_known = false;
  }
  if (!legacy_known) ClearLegacyWindow();
  if (!clipped) clipped = LostCells(cells, TerminalShape{window.rows, window.columns, true});
  const CellArea area = ChangedArea(legacy_front, legacy_known, cells, window.rows, window.columns);
  if (!area.empty()) {
    const int height = area.bottom - area.top + 1;
    const int width = area.right - area.left + 1;
    std::vector<CHAR_INFO> buffer(static_cast<std::size_t>(height * width));
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        const ConsoleCell cell =
            ConsoleCellOf(cells[CellIndex(area.top + row, area.left + column)]);
        CHAR_INFO& info = buffer[static_cast<std::size_t>(row * width + column)];
        info.Char.UnicodeChar = cell.character;
        info.Attributes = cell.attributes;
      }
    }
    SMALL_RECT region{static_cast<SHORT>(window.left + area.left - 1),
                      static_cast<SHORT>(window.top + area.top - 1),
                      static_cast<SHORT>(window.left + area.right - 1),
                      static_cast<SHORT>(window.top + area.bottom - 1)};
    if (!calls.write_output(out, buffer.data(),
                            COORD{static_cast<SHORT>(width), static_cast<SHORT>(height)},
                            COORD{0, 0}, &region)) {
      output_broken = true;
    }
  }
  legacy_front = cells;
  legacy_known = true;
  // The console sounds BEL only with processed output; otherwise it would
  // draw a glyph at the cursor.
  if (bell && (saved_output_mode & ENABLE_PROCESSED_OUTPUT)) WriteText(calls, out, "\a");
  bell = false;
}

// The cursor on row 25, column 1 of the window; on a window of fewer rows,
// on a fresh last row.
void WindowsParts::LeaveLegacy() {
  const int row = std::min(window.rows, kScreenRows) - 1;
  calls.set_cursor_position(out, COORD{window.left, static_cast<SHORT>(window.top + row)});
  if (window.rows < kScreenRows) WriteText(calls, out, "\n");
}

// Takes the console's waiting events in as keys; says whether there were
// any (then more may wait, and the next poll asks again).
bool WindowsParts::ReadConsoleKeys() {
  INPUT_RECORD records[kEventChunk];
  bool found = false;
  while (keys.Waiting() < kMaxQueuedKeys) {
    // A wait that returns at once: some consoles (wine's on a terminal) take
    // in the keys typed only when the input is waited for or read.
    calls.wait_one(in, 0);
    DWORD waiting = 0;
    if (!calls.input_event_count(in, &waiting) || waiting == 0) return found;
    DWORD got = 0;
    if (!calls.read_input(in, records, std::min(waiting, kEventChunk), &got) || got == 0) {
      return found;
    }
    found = true;
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& record = records[i].Event.KeyEvent;
      const Key key = ConsoleKey(KeyEventOf(record));
      if (key == Key::kNone) continue;
      for (WORD n = std::max<WORD>(record.wRepeatCount, 1); n > 0; --n) keys.Add(key);
    }
  }
  return found;
}

// Reads standard input until a key is decoded or the input ends; a control
// event cancels a read that waits.
void WindowsParts::FillScriptKeys() {
  char buffer[kScriptChunk];
  while (!keys.HasKey() && keys.Reading()) {
    NoteBlockingRead(true);
    if (PendingHostSignal() != 0) {
      NoteBlockingRead(false);
      return;
    }
    DWORD got = 0;
    const BOOL ok = calls.read_file(in, buffer, kScriptChunk, &got, nullptr);
    const DWORD error = ok ? 0 : calls.last_error();
    NoteBlockingRead(false);
    if (got > 0) {
      keys.Feed(std::string_view(buffer, got));
    } else if (error == ERROR_OPERATION_ABORTED) {
      continue;  // cancelled by a control event; the loop's check ends it
    } else {
      keys.End();  // the end of the file or pipe, or an error
    }
  }
}

Key WindowsParts::Poll() {
  if (keys.None()) return Key::kNone;
  if (keys.Script()) {
    FillScriptKeys();
  } else if (!keys.HasKey() && input_pacer.ShouldQuery()) {
    input_pacer.NoteQuery(ReadConsoleKeys());
  }
  return keys.Take();
}

Key WindowsParts::Wait() {
  if (keys.None()) return Key::kNone;
  if (keys.Script()) {
    FillScriptKeys();
    if (PendingHostSignal() != 0) return Key::kNone;
    return keys.Take();
  }
  for (;;) {
    if (!keys.HasKey()) input_pacer.NoteQuery(ReadConsoleKeys());
    if (PendingHostSignal() != 0) return Key::kNone;
    if (keys.HasKey()) return keys.Take();
    HANDLE handles[2] = {ControlWakeEvent(), in};
    const DWORD count = handles[0] != nullptr ? 2 : 1;
    const DWORD woken = calls.wait_any(count, count == 2 ? handles : handles + 1, INFINITE);
    if (woken == WAIT_FAILED) return Key::kNone;
  }
}

HostTerminal::HostTerminal(const TerminalOptions& options, const Clock& clock)
    : impl_(std::make_unique<WindowsParts>(options, clock, windows_calls)) {}

HostTerminal WindowsTerminalWith(const TerminalOptions& options, const Clock& clock,
                                 WindowsCalls calls) {
  return HostTerminal(std::make_unique<WindowsParts>(options, clock, std::move(calls)));
}

}  // namespace tamrix
