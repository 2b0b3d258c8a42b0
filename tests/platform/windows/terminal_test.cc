#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/windows/calls.h"
#include "platform/windows/io.h"
#include "platform/windows/signals.h"
#include "platform/windows/text.h"
#include "support/manual_clock.h"
#include "terminal/ansi_renderer.h"
#include "terminal/cp437.h"

namespace tamrix {
namespace {

namespace fs = std::filesystem;

// A temporary file put in place of a standard handle for the test's life.
class RedirectedHandle {
 public:
  RedirectedHandle(DWORD which, std::string_view content) : which_(which) {
    static int count = 0;
    path_ = fs::temp_directory_path() /
            (L"tamrix-terminal-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
             std::to_wstring(++count));
    {
      std::ofstream out(path_, std::ios::binary);
      out.write(content.data(), static_cast<std::streamsize>(content.size()));
    }
    file_ = ::CreateFileW(path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(file_, INVALID_HANDLE_VALUE);
    saved_ = ::GetStdHandle(which_);
    ::SetStdHandle(which_, file_);
  }
  ~RedirectedHandle() {
    ::SetStdHandle(which_, saved_);
    ::CloseHandle(file_);
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  RedirectedHandle(const RedirectedHandle&) = delete;
  RedirectedHandle& operator=(const RedirectedHandle&) = delete;

  std::string Content() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Where the next read of the handle would start.
  std::int64_t Position() const {
    LARGE_INTEGER zero{};
    LARGE_INTEGER at{};
    ::SetFilePointerEx(file_, zero, &at, FILE_CURRENT);
    return at.QuadPart;
  }

 private:
  DWORD which_;
  fs::path path_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE saved_ = nullptr;
};

CellGrid SampleCells() {
  CellGrid cells{};
  const std::string top = "\xda\xc4\xc4 Night Owl \x01\x7f\xb0\xff";
  for (std::size_t i = 0; i < top.size(); ++i) {
    cells[CellIndex(1, 2 + static_cast<int>(i))] = {static_cast<std::uint8_t>(top[i]), 0x1E};
  }
  cells[CellIndex(13, 80)] = {'x', 0x8E};
  cells[CellIndex(25, 1)] = {'\x1b', 0x07};  // an ESC in a description is a glyph
  return cells;
}

TEST(WindowsTerminalTest, WithoutAConsoleTheFinalScreenIsThePosixDump) {
  RedirectedHandle out(STD_OUTPUT_HANDLE, "");
  RedirectedHandle in(STD_INPUT_HANDLE, "");
  const CellGrid cells = SampleCells();
  {
    HostTerminal terminal(TerminalOptions{});
    terminal.Start();
    EXPECT_FALSE(terminal.FrameDue());  // no frame is shown, so none is offered
    terminal.Bell();
    terminal.Present(cells, Presentation::kNow);
    terminal.Invalidate();
    terminal.Present(cells, Presentation::kMaySkip);
    EXPECT_EQ(out.Content(), "");  // nothing during the run
    terminal.Finish(cells);
  }
  const std::string dump = out.Content();
  EXPECT_EQ(dump, ScreenDump(cells));
  EXPECT_EQ(dump.find('\r'), std::string::npos);
  EXPECT_EQ(dump.find('\x1b'), std::string::npos);
}

// A console made of the table's calls: standard input and output are
// consoles of 80x25 that take the virtual-terminal mode or refuse it, and
// follow its sequences or pass them by; what is written and every mode set
// is kept.
struct FakeConsole;
FakeConsole* g_console = nullptr;  // the console whose Calls are in use

// The member function M of the console in use, as a plain function.
template <auto M>
struct Via;
template <typename R, typename... A, R (FakeConsole::*M)(A...)>
struct Via<M> {
  static R Call(A... a) { return (g_console->*M)(a...); }
};

struct FakeConsole {
  const HANDLE in = reinterpret_cast<HANDLE>(std::uintptr_t{0x7a10});
  const HANDLE out = reinterpret_cast<HANDLE>(std::uintptr_t{0x7a20});
  static constexpr DWORD kInputMode =
      ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_QUICK_EDIT_MODE;
  static constexpr DWORD kOutputMode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
  bool takes_vt = true;
  bool follows_vt = true;
  int failing_write = -1;  // the write (counted from 0) that fails; -1: none
  // While held, a frame write waits for Release (at most 10 s, and then
  // says so in timed_out): a console that does not take its output.
  bool held = false;
  bool timed_out = false;

  // Frame writes come from the terminal's writer thread.
  std::mutex mutex;
  std::condition_variable released;
  std::atomic<int> attempts{0};

  DWORD input_mode = kInputMode;
  DWORD output_mode = kOutputMode;
  COORD cursor{0, 10};
  bool cursor_visible = true;
  std::string written;
  int writes = 0;
  int cell_writes = 0;

  WindowsCalls Calls() {
    g_console = this;
    WindowsCalls calls = windows_calls;
    calls.get_std_handle = Via<&FakeConsole::GetStdHandle>::Call;
    calls.get_mode = Via<&FakeConsole::GetMode>::Call;
    calls.set_mode = Via<&FakeConsole::SetMode>::Call;
    calls.get_screen_buffer_info = Via<&FakeConsole::GetScreenBufferInfo>::Call;
    calls.set_cursor_position = Via<&FakeConsole::SetCursorPosition>::Call;
    calls.get_cursor_info = Via<&FakeConsole::GetCursorInfo>::Call;
    calls.set_cursor_info = Via<&FakeConsole::SetCursorInfo>::Call;
    calls.set_text_attribute = [](HANDLE, WORD) { return TRUE; };
    calls.fill_characters = [](HANDLE, WCHAR, DWORD n, COORD, DWORD* done) {
      *done = n;
      return TRUE;
    };
    calls.fill_attributes = [](HANDLE, WORD, DWORD n, COORD, DWORD* done) {
      *done = n;
      return TRUE;
    };
    calls.write_output = Via<&FakeConsole::WriteOutput>::Call;
    calls.write_console = Via<&FakeConsole::WriteCharacters>::Call;
    calls.flush_input = [](HANDLE) { return TRUE; };
    calls.input_event_count = [](HANDLE, DWORD* waiting) {
      *waiting = 0;
      return TRUE;
    };
    calls.wait_one = [](HANDLE, DWORD) { return DWORD{WAIT_TIMEOUT}; };
    return calls;
  }

  // The table's calls the console answers itself.
  HANDLE GetStdHandle(DWORD which) { return which == STD_INPUT_HANDLE ? in : out; }
  BOOL GetMode(HANDLE console, DWORD* mode) {
    *mode = console == in ? input_mode : output_mode;
    return TRUE;
  }
  BOOL SetMode(HANDLE console, DWORD mode) {
    if (console == in) {
      input_mode = mode;
      return TRUE;
    }
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 && !takes_vt) {
      ::SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    output_mode = mode;
    return TRUE;
  }
  BOOL GetScreenBufferInfo(HANDLE, CONSOLE_SCREEN_BUFFER_INFO* info) {
    const std::lock_guard<std::mutex> lock(mutex);
    *info = {};
    info->dwSize = {80, 300};
    info->dwCursorPosition = cursor;
    info->wAttributes = 0x07;
    info->srWindow = {0, 0, 79, 24};
    return TRUE;
  }
  BOOL SetCursorPosition(HANDLE, COORD at) {
    const std::lock_guard<std::mutex> lock(mutex);
    cursor = at;
    return TRUE;
  }
  BOOL GetCursorInfo(HANDLE, CONSOLE_CURSOR_INFO* info) {
    *info = {25, cursor_visible ? TRUE : FALSE};
    return TRUE;
  }
  BOOL SetCursorInfo(HANDLE, const CONSOLE_CURSOR_INFO* info) {
    cursor_visible = info->bVisible != 0;
    return TRUE;
  }
  BOOL WriteOutput(HANDLE, const CHAR_INFO*, COORD, COORD, SMALL_RECT*) {
    ++cell_writes;
    return TRUE;
  }
  BOOL WriteCharacters(HANDLE, const wchar_t* text, DWORD n, DWORD* done) {
    std::unique_lock<std::mutex> lock(mutex);
    if (held && !released.wait_for(lock, std::chrono::seconds(10), [&] { return !held; })) {
      timed_out = true;
      held = false;
    }
    const int attempt = attempts++;
    if (attempt == failing_write) {
      ::SetLastError(ERROR_NO_DATA);
      return FALSE;
    }
    ++writes;
    const std::string bytes = WideToUtf8(std::wstring_view(text, n));
    written += bytes;
    int row = 0;
    int column = 0;
    if (follows_vt && (output_mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 &&
        std::sscanf(bytes.c_str(), "\x1b[%d;%dH", &row, &column) == 2) {
      cursor = {static_cast<SHORT>(column - 1), static_cast<SHORT>(row - 1)};
    }
    *done = n;
    return TRUE;
  }

  void Hold() {
    const std::lock_guard<std::mutex> lock(mutex);
    held = true;
  }
  void Release() {
    {
      const std::lock_guard<std::mutex> lock(mutex);
      held = false;
    }
    released.notify_all();
  }
};

struct ConsoleCase {
  const char* name;
  bool takes_vt;
  bool follows_vt;
  bool drawn_by_sequences;
};

class WindowsConsoleTest : public ::testing::TestWithParam<ConsoleCase> {};

// A console that takes and follows the virtual-terminal mode is drawn by
// sequences; one that refuses it, or takes it and passes the sequences by,
// by cells. Either way its modes and cursor are as they were found at the
// end.
TEST_P(WindowsConsoleTest, DrawnAsItCanAndPutBackAsFound) {
  const ConsoleCase& c = GetParam();
  FakeConsole console;
  console.takes_vt = c.takes_vt;
  console.follows_vt = c.follows_vt;
  const ManualClock clock;
  const CellGrid cells = SampleCells();
  {
    CallSwap table(windows_calls, console.Calls());
    HostTerminal terminal(TerminalOptions{}, clock);
    EXPECT_FALSE(terminal.FrameDue());
    terminal.Start();
    EXPECT_TRUE(terminal.FrameDue());
    EXPECT_FALSE(console.cursor_visible);
    EXPECT_EQ(console.input_mode & (ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT), 0u);
    terminal.Present(cells, Presentation::kNow);
    const TerminalEnd end = terminal.Finish(cells);
    EXPECT_TRUE(end.output_error.empty());
    EXPECT_TRUE(end.notices.empty());
  }
  if (c.drawn_by_sequences) {
    EXPECT_NE(console.written.find("\x1b[1;2H\x1b[0;93;44m\u250c\u2500\u2500 Night Owl"),
              std::string::npos)
        << console.written;
    EXPECT_EQ(console.cell_writes, 0);
  } else {
    EXPECT_GT(console.cell_writes, 0);
  }
  EXPECT_EQ(console.input_mode, FakeConsole::kInputMode);
  EXPECT_EQ(console.output_mode, FakeConsole::kOutputMode);
  EXPECT_TRUE(console.cursor_visible);
}

const ConsoleCase kConsoles[] = {
    {"FollowsTheSequences", true, true, true},
    {"TakesTheModeButPassesTheSequencesBy", true, false, false},
    {"RefusesTheMode", false, false, false},
};

INSTANTIATE_TEST_SUITE_P(Consoles, WindowsConsoleTest, ::testing::ValuesIn(kConsoles),
                         [](const auto& info) { return std::string(info.param.name); });

// A console whose frame write failed is not written to again during the
// run, and the final screen says why it is not there.
TEST(WindowsConsoleFaultTest, AFailedFrameWriteEndsTheDrawing) {
  FakeConsole console;
  ManualClock clock;
  CellGrid cells = SampleCells();
  TerminalEnd end;
  {
    CallSwap table(windows_calls, console.Calls());
    HostTerminal terminal(TerminalOptions{}, clock);
    terminal.Start();
    console.failing_write = console.attempts;  // the probe went; the first frame fails
    terminal.Present(cells, Presentation::kNow);
    while (console.attempts <= console.failing_write) std::this_thread::yield();
    cells[CellIndex(5, 5)] = {'z', 0x07};
    clock.Advance(1'000'000);
    terminal.Present(cells, Presentation::kNow);
    terminal.Present(cells, Presentation::kMaySkip);
    end = terminal.Finish(cells);
  }
  EXPECT_EQ(console.written.find('z'), std::string::npos) << console.written;
  EXPECT_EQ(end.output_error.rfind("final screen not written: ", 0), 0u) << end.output_error;
  EXPECT_EQ(console.output_mode, FakeConsole::kOutputMode);
}

// A console that does not take its output holds up no frame: each is handed
// to the writer's thread and the run goes on; the final screen then waits
// for the console and comes whole, the latest cells and the hand-back.
TEST(WindowsSlowConsoleTest, AConsoleThatTakesItsOutputSlowlyNeverHoldsTheRunUp) {
  FakeConsole console;
  ManualClock clock;
  CellGrid cells = SampleCells();
  TerminalEnd end;
  {
    CallSwap table(windows_calls, console.Calls());
    HostTerminal terminal(TerminalOptions{}, clock);
    terminal.Start();
    console.Hold();
    for (int frame = 0; frame < 20; ++frame) {
      cells[CellIndex(10, 10 + frame)] = {'a', 0x07};
      clock.Advance(40'000);
      terminal.Present(cells, frame % 2 == 0 ? Presentation::kNow : Presentation::kMaySkip);
    }
    console.Release();  // only now: every Present above returned while held
    cells[CellIndex(12, 40)] = {'Q', 0x07};
    end = terminal.Finish(cells);
  }
  EXPECT_FALSE(console.timed_out);
  EXPECT_TRUE(end.output_error.empty()) << end.output_error;
  EXPECT_NE(console.written.find('Q'), std::string::npos);
  const std::string leave = LeaveSequence(25);
  ASSERT_GE(console.written.size(), leave.size());
  EXPECT_EQ(console.written.substr(console.written.size() - leave.size()), leave);
}

// The control event that ended the run (here: before the final screen) does
// not end the wait for the console to take the final screen: a console that
// takes it gets all of it; one that takes nothing is given up after a
// second, when what it was handed last is still in its write, or at once at
// a further event, before the final screen is handed to it at all.
struct FinalWaitCase {
  const char* name;
  bool takes;
  bool further;
  const char* output_error;
  bool final_screen_handed;
};

class WindowsFinalWaitTest : public ::testing::TestWithParam<FinalWaitCase> {};

TEST_P(WindowsFinalWaitTest, TheEventThatEndedTheRunLeavesTheConsoleTime) {
  const FinalWaitCase& c = GetParam();
  FakeConsole console;
  ManualClock clock;
  CellGrid cells = SampleCells();
  cells[CellIndex(12, 40)] = {'Q', 0x07};
  TerminalEnd end;
  {
    CallSwap table(windows_calls, console.Calls());
    HostTerminal terminal(TerminalOptions{}, clock);
    terminal.Start();
    if (!c.takes) console.Hold();
    EXPECT_TRUE(ConsoleControlHandler(CTRL_C_EVENT));
    if (c.further) {
      EXPECT_TRUE(ConsoleControlHandler(CTRL_C_EVENT));
    }
    end = terminal.Finish(cells);
    console.Release();
  }
  EXPECT_FALSE(console.timed_out);
  EXPECT_EQ(end.output_error, c.output_error);
  EXPECT_EQ(end.signal, c.takes ? 0 : kConsoleEventSignal);
  EXPECT_EQ(console.written.find('Q') != std::string::npos, c.final_screen_handed);
  if (c.takes) {
    const std::string leave = LeaveSequence(25);
    ASSERT_GE(console.written.size(), leave.size());
    EXPECT_EQ(console.written.substr(console.written.size() - leave.size()), leave);
  }
}

const FinalWaitCase kFinalWaits[] = {
    {"AConsoleThatTakesItGetsTheWholeScreen", true, false, "", true},
    {"OneThatTakesNothingIsGivenUpAfterASecond", false, false,
     "final screen not written: the terminal was not taking it", true},
    {"OrAtOnceAtAFurtherEvent", false, true,
     "final screen not written: the terminal was not taking it", false},
};

INSTANTIATE_TEST_SUITE_P(Ends, WindowsFinalWaitTest, ::testing::ValuesIn(kFinalWaits),
                         [](const auto& info) { return std::string(info.param.name); });

// The fill by the table's calls: only a handle that is missing (null or
// invalid) gets the null device; one the null device cannot be opened for
// stays as it is.
struct HandleFillCase {
  const char* name;
  std::array<HANDLE, 3> handles;  // input, output, error as found
  bool null_opens;
  std::vector<DWORD> filled;
};

class WindowsHandleFillTest : public ::testing::TestWithParam<HandleFillCase> {};

// The case under test, and the handles the table's set_std_handle filled.
const HandleFillCase* g_fill = nullptr;
std::vector<DWORD> g_filled;
const HANDLE kNull = reinterpret_cast<HANDLE>(std::uintptr_t{0x7b00});

TEST_P(WindowsHandleFillTest, FillsOnlyTheMissingOnes) {
  const HandleFillCase& c = GetParam();
  g_fill = &c;
  g_filled.clear();
  {
    CallSwap get(windows_calls.get_std_handle, [](DWORD which) {
      return which == STD_INPUT_HANDLE    ? g_fill->handles[0]
             : which == STD_OUTPUT_HANDLE ? g_fill->handles[1]
                                          : g_fill->handles[2];
    });
    CallSwap open(windows_calls.open_null,
                  [] { return g_fill->null_opens ? kNull : INVALID_HANDLE_VALUE; });
    CallSwap set(windows_calls.set_std_handle, [](DWORD which, HANDLE handle) {
      EXPECT_EQ(handle, kNull);
      g_filled.push_back(which);
      return TRUE;
    });
    EnsureStandardDescriptors();
  }
  EXPECT_EQ(g_filled, c.filled);
}

const HANDLE kSome = reinterpret_cast<HANDLE>(std::uintptr_t{0x7c00});

const HandleFillCase kHandleFills[] = {
    {"NoneMissing", {kSome, kSome, kSome}, true, {}},
    {"OutputInvalid", {kSome, INVALID_HANDLE_VALUE, kSome}, true, {STD_OUTPUT_HANDLE}},
    {"InputAndErrorNull", {nullptr, kSome, nullptr}, true, {STD_INPUT_HANDLE, STD_ERROR_HANDLE}},
    {"NullDeviceCannotBeOpened", {nullptr, nullptr, nullptr}, false, {}},
};

INSTANTIATE_TEST_SUITE_P(Fills, WindowsHandleFillTest, ::testing::ValuesIn(kHandleFills),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WindowsTerminalTest, KeysFromAFileAreDecodedAsTerminalInput) {
  RedirectedHandle out(STD_OUTPUT_HANDLE, "");
  RedirectedHandle in(STD_INPUT_HANDLE, "aP\x1bOP \x1b[A\xc3\xa9p\x1b");
  HostTerminal terminal(TerminalOptions{.keys_from_stdin = true});
  terminal.Start();
  const std::vector<Key> expected = {Key::kOther, Key::kPause, Key::kOther,
                                     Key::kStop,  Key::kOther, Key::kOther};
  for (const Key key : expected) EXPECT_EQ(terminal.Poll(), key);
  EXPECT_EQ(terminal.Wait(), Key::kPause);
  EXPECT_EQ(terminal.Poll(), Key::kOther);  // a lone ESC at the end of the input
  EXPECT_EQ(terminal.Poll(), Key::kNone);
  EXPECT_EQ(terminal.Wait(), Key::kNone);  // a pause finds no more input and ends
  terminal.Finish(CellGrid{});
}

TEST(WindowsTerminalTest, WithoutTheOptionAFileIsNeverRead) {
  RedirectedHandle out(STD_OUTPUT_HANDLE, "");
  RedirectedHandle in(STD_INPUT_HANDLE, "P P");
  HostTerminal terminal(TerminalOptions{});
  terminal.Start();
  EXPECT_EQ(terminal.Poll(), Key::kNone);
  EXPECT_EQ(terminal.Wait(), Key::kNone);
  terminal.Finish(CellGrid{});
  EXPECT_EQ(in.Position(), 0);
}

TEST(WindowsTerminalTest, ControlEventsAskTheRunToEnd) {
  RedirectedHandle out(STD_OUTPUT_HANDLE, "");
  RedirectedHandle in(STD_INPUT_HANDLE, "");
  struct Case {
    DWORD first;
    const char* name;
  };
  for (const Case& c : {Case{CTRL_C_EVENT, "Ctrl-C"}, Case{CTRL_BREAK_EVENT, "Ctrl-Break"}}) {
    HostTerminal terminal(TerminalOptions{});
    terminal.Start();
    EXPECT_EQ(terminal.Pending(), 0);  // earlier events are forgotten
    EXPECT_TRUE(ConsoleControlHandler(c.first));
    EXPECT_TRUE(ConsoleControlHandler(CTRL_BREAK_EVENT - c.first));  // the other one, later
    EXPECT_EQ(terminal.Pending(), 2);  // exit status 130, as for SIGINT
    EXPECT_EQ(terminal.Name(terminal.Pending()), c.name);
    EXPECT_EQ(::WaitForSingleObject(ControlWakeEvent(), 0), WAIT_OBJECT_0);
    terminal.Finish(CellGrid{});
  }
}

// The handler goes in and out, and wakes the run, by the host's table.
// What the table saw of the handler and the wake.
std::vector<BOOL> g_handler_changes;
std::vector<HANDLE> g_events_set;

TEST(WindowsTerminalTest, TheControlHandlerWorksByTheTable) {
  RedirectedHandle out(STD_OUTPUT_HANDLE, "");
  RedirectedHandle in(STD_INPUT_HANDLE, "");
  g_handler_changes.clear();
  g_events_set.clear();
  CallSwap handler(windows_calls.set_ctrl_handler, [](PHANDLER_ROUTINE routine, BOOL add) {
    EXPECT_EQ(routine, &ConsoleControlHandler);
    g_handler_changes.push_back(add);
    return TRUE;
  });
  CallSwap wake(windows_calls.set_event, [](HANDLE event) {
    g_events_set.push_back(event);
    return TRUE;
  });
  const SteadyClock clock;
  HostTerminal terminal(TerminalOptions{}, clock);
  terminal.Start();
  EXPECT_EQ(g_handler_changes, std::vector<BOOL>{TRUE});
  EXPECT_TRUE(ConsoleControlHandler(CTRL_C_EVENT));
  EXPECT_EQ(g_events_set, std::vector<HANDLE>{ControlWakeEvent()});
  EXPECT_EQ(terminal.Pending(), 2);
  terminal.Finish(CellGrid{});
  EXPECT_EQ(g_handler_changes, (std::vector<BOOL>{TRUE, FALSE}));
}

TEST(WindowsTerminalTest, ClosingTheWindowEndsTheRunAndTheHandlerHoldsTheProcess) {
  RedirectedHandle out(STD_OUTPUT_HANDLE, "");
  RedirectedHandle in(STD_INPUT_HANDLE, "");
  HostTerminal terminal(TerminalOptions{});
  terminal.Start();
  // The handler does not return for a close: the system would end the
  // process. It is left to the end of the test program.
  std::thread([] { ConsoleControlHandler(CTRL_CLOSE_EVENT); }).detach();
  ASSERT_EQ(::WaitForSingleObject(ControlWakeEvent(), INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(terminal.Pending(), 2);
  EXPECT_EQ(terminal.Name(2), "closing the console window");
  EXPECT_EQ(terminal.Wait(), Key::kNone);
  terminal.Finish(CellGrid{});
}

TEST(WindowsTerminalTest, AControlEventEndsAPauseWaitingForKeysFromAPipe) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  RedirectedHandle out(STD_OUTPUT_HANDLE, "");
  HANDLE saved_in = ::GetStdHandle(STD_INPUT_HANDLE);
  ::SetStdHandle(STD_INPUT_HANDLE, read_end);
  {
    HostTerminal terminal(TerminalOptions{.keys_from_stdin = true});
    terminal.Start();
    DWORD written = 0;
    ASSERT_TRUE(::WriteFile(write_end, "a", 1, &written, nullptr));
    EXPECT_EQ(terminal.Poll(), Key::kOther);
    // The writer stays open and sends nothing more: the wait blocks in the
    // read until the event cancels it, whenever the event comes.
    std::thread event([] { ConsoleControlHandler(CTRL_C_EVENT); });
    EXPECT_EQ(terminal.Wait(), Key::kNone);
    event.join();
    EXPECT_EQ(terminal.Pending(), 2);
    terminal.Finish(CellGrid{});
  }
  ::SetStdHandle(STD_INPUT_HANDLE, saved_in);
  ::CloseHandle(write_end);
  ::CloseHandle(read_end);
}

TEST(WindowsTerminalTest, ErrorLinesAreUtf8WithLineFeeds) {
  RedirectedHandle err(STD_ERROR_HANDLE, "");
  WriteErrorLine("tamrix: CAF\x90\\ \x01 caf\xc3\xa9");
  WriteErrorLine("second");
  EXPECT_EQ(err.Content(), "tamrix: CAF\xc3\x89\\ \\x01 caf\xc3\xa9\nsecond\n");
}

TEST(WindowsTerminalTest, MissingStandardHandlesBecomeTheNullDevice) {
  HANDLE saved = ::GetStdHandle(STD_ERROR_HANDLE);
  ::SetStdHandle(STD_ERROR_HANDLE, nullptr);
  EnsureStandardDescriptors();
  HANDLE now = ::GetStdHandle(STD_ERROR_HANDLE);
  EXPECT_NE(now, nullptr);
  EXPECT_NE(now, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  EXPECT_TRUE(::WriteFile(now, "x", 1, &written, nullptr));
  ::SetStdHandle(STD_ERROR_HANDLE, saved);
  if (now != nullptr && now != INVALID_HANDLE_VALUE) ::CloseHandle(now);
}

// What a console looks like: cursor visible, input mode, output mode, as
// console_crash reports them.
std::string ConsoleState(HANDLE in, HANDLE out) {
  CONSOLE_CURSOR_INFO cursor{};
  DWORD input_mode = 0;
  DWORD output_mode = 0;
  ::GetConsoleCursorInfo(out, &cursor);
  ::GetConsoleMode(in, &input_mode);
  ::GetConsoleMode(out, &output_mode);
  return std::to_string(cursor.bVisible ? 1 : 0) + " " + std::to_string(input_mode) + " " +
         std::to_string(output_mode);
}

// A run that crashes, by an unhandled exception or by std::terminate, puts
// the console back as it found it: cursor shown, modes as they were. The
// run shares this process's console, which is looked at after the crash.
// Needs a console (wine gives one on a terminal: tests/CMakeLists.txt runs
// this case alone on a pseudo-terminal, with TAMRIX_NEED_CONSOLE set, so
// that no console there is a failure).
TEST(WindowsTerminalTest, ACrashPutsTheConsoleBack) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE in =
      ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
  HANDLE out =
      ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
  CONSOLE_CURSOR_INFO cursor{};
  if (in == INVALID_HANDLE_VALUE || out == INVALID_HANDLE_VALUE ||
      !::GetConsoleCursorInfo(out, &cursor)) {
    ASSERT_EQ(std::getenv("TAMRIX_NEED_CONSOLE"), nullptr) << "no console";
    GTEST_SKIP() << "no console here";
  }
  wchar_t self[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  const fs::path child = fs::path(self).parent_path() / L"console_crash.exe";
  ASSERT_TRUE(fs::exists(child)) << child.string();
  struct Case {
    const wchar_t* kind;
    DWORD exit_code;
  };
  for (const Case c : {Case{L"fault", 0xC0000005}, Case{L"terminate", 3}}) {
    const std::string before = ConsoleState(in, out);
    HANDLE go = ::CreateEventW(&inherit, TRUE, FALSE, nullptr);
    ASSERT_NE(go, nullptr);
    const fs::path report =
        fs::temp_directory_path() / (L"tamrix-crash-" + std::to_wstring(::GetCurrentProcessId()));
    std::error_code ignored;
    fs::remove(report, ignored);
    std::wstring command = L"\"" + child.wstring() + L"\" " + c.kind + L" \"" + report.wstring() +
                           L"\" " + std::to_wstring(reinterpret_cast<std::uintptr_t>(go));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = out;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(::CreateProcessW(child.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &startup, &process));
    // The report is complete once the run has taken the console.
    std::string lines;
    for (int tries = 0; tries < 6000 && std::count(lines.begin(), lines.end(), '\n') < 2; ++tries) {
      ::Sleep(10);
      std::ifstream report_in(report);
      lines.assign(std::istreambuf_iterator<char>(report_in), {});
    }
    ::SetEvent(go);
    ASSERT_EQ(::WaitForSingleObject(process.hProcess, 60'000), WAIT_OBJECT_0);
    DWORD exit_code = 0;
    ::GetExitCodeProcess(process.hProcess, &exit_code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(go);
    fs::remove(report, ignored);
    EXPECT_EQ(exit_code, c.exit_code) << std::hex << exit_code;
    const std::size_t split = lines.find('\n');
    ASSERT_NE(split, std::string::npos) << lines;
    const std::string found = lines.substr(0, split);
    const std::string during = lines.substr(split + 1, lines.size() - split - 2);
    EXPECT_EQ(found, before);
    // During the run the cursor was hidden and the modes were the run's.
    EXPECT_EQ(during.substr(0, 2), "0 ");
    EXPECT_NE(during, found);
    EXPECT_EQ(ConsoleState(in, out), before);
  }
  ::CloseHandle(in);
  ::CloseHandle(out);
}

}  // namespace
}  // namespace tamrix
