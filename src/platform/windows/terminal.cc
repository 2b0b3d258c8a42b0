// The console's display, keyboard and control events on a Windows console.
//
// The 80x25 cells are drawn in the top-left of the console window. A console
// that takes virtual-terminal sequences gets the ANSI drawing of a POSIX
// terminal (by diff, at a capped frame rate, glyphs in UTF-16, 16-colour
// SGR); any other gets the cells through WriteConsoleOutputW with the DOS
// attribute byte as it stands, where blink shows as a bright background. No
// alternate buffer is used: the last screen stays. When standard output is
// not a console nothing is drawn during the run and Finish writes the final
// screen as 25 lines of UTF-8 with LF line ends. Keys are the console's key
// events when standard input is a console, or, with keys_from_stdin, the
// bytes of standard input decoded as terminal input; otherwise no key ever
// comes. Ctrl-C, Ctrl-Break and closing the window are the terminating
// signals of the run. A poll asks the console for its events only when some
// may have come (see terminal/input_query_pacer.h), so that a poll per
// record costs no call into the console.

#include "platform/terminal.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/calls.h"
#include "platform/windows/console_cells.h"
#include "platform/windows/console_writer.h"
#include "platform/windows/files.h"
#include "platform/windows/io.h"
#include "platform/windows/keys.h"
#include "platform/windows/signals.h"
#include "terminal/ansi_renderer.h"
#include "terminal/cp437.h"
#include "terminal/frame_queue.h"
#include "terminal/input_query_pacer.h"
#include "terminal/key_decoder.h"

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

bool QueryWindow(HANDLE out, Window& window) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!windows_calls.get_screen_buffer_info(out, &info)) return false;
  window.top = info.srWindow.Top;
  window.left = info.srWindow.Left;
  window.rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  window.columns = info.srWindow.Right - info.srWindow.Left + 1;
  return window.rows > 0 && window.columns > 0;
}

// Whether the console really follows virtual-terminal sequences once it
// took the mode (some consoles take it and pass the sequences by): a cursor
// placement must move the console's own cursor. The cursor is put back.
bool FollowsVirtualTerminal(HANDLE out) {
  CONSOLE_SCREEN_BUFFER_INFO before;
  if (!windows_calls.get_screen_buffer_info(out, &before)) return false;
  const COORD at = before.dwCursorPosition;
  // Row and column 2 of the window, or 3 if the cursor stands there already.
  const bool on_two = at.X - before.srWindow.Left == 1 && at.Y - before.srWindow.Top == 1;
  const int place = on_two ? 3 : 2;
  const std::string probe = "\x1b[" + std::to_string(place) + ";" + std::to_string(place) + "H";
  CONSOLE_SCREEN_BUFFER_INFO after;
  const bool moved = WriteText(out, probe) && windows_calls.get_screen_buffer_info(out, &after) &&
                     after.dwCursorPosition.X == before.srWindow.Left + place - 1 &&
                     after.dwCursorPosition.Y == before.srWindow.Top + place - 1;
  windows_calls.set_cursor_position(out, at);
  return moved;
}

}  // namespace

// The terminal's state: the console as found, the display and the keys.
struct HostTerminal::Host final : FrameWriter {
  Host(const TerminalOptions& options, const Clock& clock)
      : options(options), clock(clock), queue(clock, *this) {}

  void Start();
  TerminalEnd Finish(const CellGrid& cells);
  // Frames not wanted at once go only to a console that takes them.
  bool Shown() const { return output_console && !output_broken; }

  WriteSomeResult WriteSome(std::string_view bytes) override;
  bool SendAll();
  bool WindowChanged();
  void RenderVirtualTerminal(const CellGrid& cells);
  bool SendLeave();
  void DrawLegacy(const CellGrid& cells);
  void ClearLegacyWindow();
  void LeaveLegacy();
  void Restore();
  bool ReadConsoleKeys();
  void FillScriptKeys();

  const TerminalOptions options;
  const Clock& clock;
  HANDLE in = INVALID_HANDLE_VALUE;
  HANDLE out = INVALID_HANDLE_VALUE;
  bool input_console = false;
  bool output_console = false;

  // The console as it was, put back at the end.
  ConsoleRestore saved;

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

void HostTerminal::Host::Start() {
  in = windows_calls.get_std_handle(STD_INPUT_HANDLE);
  out = windows_calls.get_std_handle(STD_OUTPUT_HANDLE);
  input_console = windows_calls.get_mode(in, &saved.input_mode) != 0;
  output_console = windows_calls.get_mode(out, &saved.output_mode) != 0;
  keys = KeySource(input_console, options.keys_from_stdin);
  InstallControlHandler();
  if (input_console) {
    // Key events only; Ctrl-C stays a control event; no selection with the
    // mouse, which would hold the output.
    DWORD mode = (saved.input_mode | ENABLE_PROCESSED_INPUT | ENABLE_EXTENDED_FLAGS) &
                 ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_MOUSE_INPUT |
                                     ENABLE_WINDOW_INPUT | ENABLE_QUICK_EDIT_MODE |
                                     ENABLE_VIRTUAL_TERMINAL_INPUT);
    if (windows_calls.set_mode(in, mode)) saved.input = in;
  }
  if (output_console) {
    saved.output = out;
    saved.output_mode_set =
        windows_calls.set_mode(out, saved.output_mode | ENABLE_PROCESSED_OUTPUT |
                                        ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    virtual_terminal = saved.output_mode_set && FollowsVirtualTerminal(out);
    if (saved.output_mode_set && !virtual_terminal) {
      windows_calls.set_mode(out, saved.output_mode);
      saved.output_mode_set = false;
    }
    saved.reset_sequence = virtual_terminal;
    if (virtual_terminal) writer = std::make_unique<ConsoleWriter>(out);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (windows_calls.get_screen_buffer_info(out, &info)) saved.attributes = info.wAttributes;
    QueryWindow(out, window);
    shape.rows = window.rows;
    shape.columns = window.columns;
    shape.utf8 = true;  // written as UTF-16, whatever the code page
    if (windows_calls.get_cursor_info(out, &saved.cursor)) {
      CONSOLE_CURSOR_INFO hidden = saved.cursor;
      hidden.bVisible = FALSE;
      saved.cursor_hidden = windows_calls.set_cursor_info(out, &hidden) != 0;
    }
  }
  SetEmergencyRestore(saved);
}

TerminalEnd HostTerminal::Host::Finish(const CellGrid& cells) {
  TerminalEnd end;
  bool cut = false;  // a control event ended the wait for the final screen
  if (!output_console) {
    if (!WriteText(out, ScreenDump(cells))) {
      // A reader that stopped reading (a closed pipe) is no failure.
      const DWORD error = ::GetLastError();
      if (error != ERROR_BROKEN_PIPE && error != ERROR_NO_DATA) {
        end.Unwritten(WindowsErrorText(error));
      }
    }
  } else if (virtual_terminal) {
    RenderVirtualTerminal(cells);
    cut = !SendLeave() && queue.Error() == 0;
  } else {
    DrawLegacy(cells);
    LeaveLegacy();
  }
  Restore();
  if (queue.Error() != 0) {
    end.Unwritten(WindowsErrorText(static_cast<DWORD>(queue.Error())));
  } else if (cut) {
    end.NotTaken(PendingHostSignal());
  }
  if (clipped) end.notices.push_back(kClippedNotice);
  return end;
}

// As a crash would, but without the colour reset, which the leave sequence
// has sent.
void HostTerminal::Host::Restore() {
  if (input_console) windows_calls.flush_input(in);  // keys left over never reach the shell
  saved.reset_sequence = false;
  PutConsoleBack(saved);
  saved.input = nullptr;
  saved.cursor_hidden = false;
  saved.output_mode_set = false;
  ClearEmergencyRestore();
  RemoveControlHandler();
}

WriteSomeResult HostTerminal::Host::WriteSome(std::string_view bytes) {
  return writer != nullptr ? writer->WriteSome(bytes) : WriteSomeResult{};
}

// Sends what the console has not taken, waiting for it as long as it
// takes; the control event that ended the run does not end the wait, a
// further one does, or kLastWaitMs in which the console takes nothing: the
// rest then stays in the queue (false). A failed write ends the writing for
// good.
bool HostTerminal::Host::SendAll() {
  std::uint32_t idle_ms = 0;  // since the console last took bytes
  const auto cut = [&] {
    return PendingHostSignal() != 0 && (ControlEventCameAgain() || idle_ms >= kLastWaitMs);
  };
  while (!queue.Empty() && queue.Error() == 0 && writer != nullptr) {
    if (cut()) return false;
    const WriteSomeResult sent = queue.Send();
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

// Whether the window was resized or scrolled since it was last looked at:
// then all of it is painted again.
bool HostTerminal::Host::WindowChanged() {
  Window now;
  if (!QueryWindow(out, now) || now == window) return false;
  window = now;
  shape.rows = window.rows;
  shape.columns = window.columns;
  return true;
}

// The frame onto what waits to be sent.
void HostTerminal::Host::RenderVirtualTerminal(const CellGrid& cells) {
  if (WindowChanged()) front.known = false;
  if (bell) queue.Unsent() += '\a';
  bell = false;
  RenderFrame(cells, shape, front, queue.Unsent());
  if (!clipped) clipped = LostCells(cells, shape);
}

// Sends what waits and the leave sequence whole, as SendAll.
bool HostTerminal::Host::SendLeave() {
  queue.Unsent() += LeaveSequence(shape.rows);
  return SendAll();
}

void HostTerminal::Host::ClearLegacyWindow() {
  for (int row = 0; row < window.rows; ++row) {
    const COORD at{window.left, static_cast<SHORT>(window.top + row)};
    DWORD done = 0;
    const auto length = static_cast<DWORD>(window.columns);
    windows_calls.fill_characters(out, L' ', length, at, &done);
    windows_calls.fill_attributes(out, 0x07, length, at, &done);
  }
}

void HostTerminal::Host::DrawLegacy(const CellGrid& cells) {
  if (WindowChanged()) legacy_known = false;
  if (!legacy_known) ClearLegacyWindow();
  if (!clipped) clipped = LostCells(cells, shape);
  const CellArea area = ChangedArea(legacy_front, legacy_known, cells, window.rows, window.columns);
  if (!area.empty()) {
    const int height = area.bottom - area.top + 1;
    const int width = area.right - area.left + 1;
    std::vector<CHAR_INFO> buffer(static_cast<std::size_t>(height * width));
    for (int row = 0; row < height; ++row) {
      for (int column = 0; column < width; ++column) {
        buffer[static_cast<std::size_t>(row * width + column)] =
            ConsoleCellOf(cells[CellIndex(area.top + row, area.left + column)]);
      }
    }
    SMALL_RECT region{static_cast<SHORT>(window.left + area.left - 1),
                      static_cast<SHORT>(window.top + area.top - 1),
                      static_cast<SHORT>(window.left + area.right - 1),
                      static_cast<SHORT>(window.top + area.bottom - 1)};
    if (!windows_calls.write_output(out, buffer.data(),
                                    COORD{static_cast<SHORT>(width), static_cast<SHORT>(height)},
                                    COORD{0, 0}, &region)) {
      output_broken = true;
    }
  }
  legacy_front = cells;
  legacy_known = true;
  // The console sounds BEL only with processed output; otherwise it would
  // draw a glyph at the cursor.
  if (bell && (saved.output_mode & ENABLE_PROCESSED_OUTPUT)) WriteText(out, "\a");
  bell = false;
}

// The cursor on row 25, column 1 of the window; on a window of fewer rows,
// on a fresh last row.
void HostTerminal::Host::LeaveLegacy() {
  const int row = std::min(window.rows, kScreenRows) - 1;
  windows_calls.set_cursor_position(out, COORD{window.left, static_cast<SHORT>(window.top + row)});
  if (window.rows < kScreenRows) WriteText(out, "\n");
}

// Takes the console's waiting events in as keys; says whether there were
// any (then more may wait, and the next poll asks again).
bool HostTerminal::Host::ReadConsoleKeys() {
  INPUT_RECORD records[kEventChunk];
  bool found = false;
  while (keys.Waiting() < kMaxQueuedKeys) {
    // A wait that returns at once: some consoles (wine's on a terminal) take
    // in the keys typed only when the input is waited for or read.
    windows_calls.wait_one(in, 0);
    DWORD waiting = 0;
    if (!windows_calls.input_event_count(in, &waiting) || waiting == 0) return found;
    DWORD got = 0;
    if (!windows_calls.read_input(in, records, std::min(waiting, kEventChunk), &got) || got == 0) {
      return found;
    }
    found = true;
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& record = records[i].Event.KeyEvent;
      const Key key = ConsoleKey(record);
      if (key == Key::kNone) continue;
      for (WORD n = std::max<WORD>(record.wRepeatCount, 1); n > 0; --n) keys.Add(key);
    }
  }
  return found;
}

// Reads standard input until a key is decoded or the input ends; a control
// event cancels a read that waits.
void HostTerminal::Host::FillScriptKeys() {
  char buffer[kScriptChunk];
  while (!keys.HasKey() && keys.Reading()) {
    NoteBlockingRead(true);
    if (PendingHostSignal() != 0) {
      NoteBlockingRead(false);
      return;
    }
    DWORD got = 0;
    const BOOL ok = windows_calls.read_file(in, buffer, kScriptChunk, &got, nullptr);
    const DWORD error = ok ? 0 : ::GetLastError();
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

HostTerminal::HostTerminal(const TerminalOptions& options, const Clock& clock)
    : host_(std::make_unique<Host>(options, clock)) {}

HostTerminal::HostTerminal(std::unique_ptr<Host> host) : host_(std::move(host)) {}

HostTerminal::~HostTerminal() { Abandon(); }

void HostTerminal::Take() { host_->Start(); }

TerminalEnd HostTerminal::Leave(const CellGrid& cells) { return host_->Finish(cells); }

void HostTerminal::LeaveNow() {
  Host& t = *host_;
  if (t.output_console && t.virtual_terminal) {
    t.SendLeave();
  } else if (t.output_console) {
    t.LeaveLegacy();
  }
  t.Restore();
}

void HostTerminal::Bell() { host_->bell = true; }

void HostTerminal::Invalidate() {
  host_->front.known = false;
  host_->legacy_known = false;
}

void HostTerminal::Show(const CellGrid& cells, Presentation presentation) {
  Host& t = *host_;
  const bool whole = presentation == Presentation::kNow;
  if (!whole && !t.queue.Answer(t.Shown())) return;
  if (!t.Shown() || t.queue.Error() != 0) return;
  if (t.virtual_terminal) {
    // A frame only offered waits for the console to take the last one.
    if (!whole && !t.queue.CaughtUp()) return;
    t.RenderVirtualTerminal(cells);
    t.queue.Send();
  } else {
    t.DrawLegacy(cells);
  }
  t.queue.Drew();
}

bool HostTerminal::Due() { return host_->queue.Due(host_->Shown()); }

Key HostTerminal::Read(bool wait) {
  Host& t = *host_;
  if (t.keys.None()) return Key::kNone;
  if (t.keys.Script()) {
    t.FillScriptKeys();
    if (wait && PendingHostSignal() != 0) return Key::kNone;
    return t.keys.Take();
  }
  if (!wait) {
    if (!t.keys.HasKey() && t.input_pacer.ShouldQuery()) {
      t.input_pacer.NoteQuery(t.ReadConsoleKeys());
    }
    return t.keys.Take();
  }
  for (;;) {
    if (!t.keys.HasKey()) t.input_pacer.NoteQuery(t.ReadConsoleKeys());
    if (PendingHostSignal() != 0) return Key::kNone;
    if (t.keys.HasKey()) return t.keys.Take();
    HANDLE handles[2] = {ControlWakeEvent(), t.in};
    const DWORD count = handles[0] != nullptr ? 2 : 1;
    const DWORD woken = windows_calls.wait_any(count, count == 2 ? handles : handles + 1, INFINITE);
    if (woken == WAIT_FAILED) return Key::kNone;
  }
}

// A console shown is tended (frames come with the polls) whether or not keys
// come.
bool HostTerminal::Tended() const {
  return host_->output_console || host_->keys.Reading() || host_->keys.HasKey();
}

}  // namespace tamrix
