#include "platform/posix/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/posix/calls.h"
#include "platform/posix/signals.h"
#include "platform/posix/temp_tree.h"
#include "platform/process.h"
#include "support/key_letter.h"
#include "support/manual_clock.h"
#include "support/vt_screen.h"
#include "terminal/cp437.h"

namespace tamrix {
namespace {

// The signal that ended a child which raised `signal_number`, 0 if none did.
int EndedBy(int signal_number) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::raise(signal_number);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

std::string ReadAll(int fd) {
  std::string out;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.append(buffer, static_cast<std::size_t>(got));
  }
  return out;
}

// A regular temporary file, removed at the end.
class TempFile {
 public:
  explicit TempFile(const std::string& content = "") {
    char name[] = "/tmp/tamrix-terminal-XXXXXX";
    fd_ = ::mkstemp(name);
    path_ = name;
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::write(fd_, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    ::lseek(fd_, 0, SEEK_SET);
  }
  ~TempFile() {
    ::close(fd_);
    ::unlink(path_.c_str());
  }
  int Fd() const { return fd_; }
  std::string Content() const {
    ::lseek(fd_, 0, SEEK_SET);
    return ReadAll(fd_);
  }

 private:
  int fd_ = -1;
  std::string path_;
};

// Puts `in` and `out` in place of standard input and output until the end
// of the scope. Assertions go after the scope, when the test's own output
// is back.
class StdioSwap {
 public:
  StdioSwap(int in, int out) : saved_in_(::dup(0)), saved_out_(::dup(1)) {
    std::fflush(stdout);
    ::dup2(in, 0);
    ::dup2(out, 1);
  }
  ~StdioSwap() {
    ::dup2(saved_in_, 0);
    ::dup2(saved_out_, 1);
    ::close(saved_in_);
    ::close(saved_out_);
  }

 private:
  int saved_in_;
  int saved_out_;
};

CellGrid SampleCells() {
  CellGrid cells;
  const std::string text = "Night Owl \xc4\xc4 \x1b[2J";
  for (std::size_t i = 0; i < text.size(); ++i) {
    cells[CellIndex(2, 5 + static_cast<int>(i))] = {static_cast<std::uint8_t>(text[i]), 0x0F};
  }
  return cells;
}

// Keys from a file: its bytes, decoded, one key per poll; nothing is written
// to a standard output that is not a terminal until the final dump.
TEST(PosixTerminalTest, HeadlessWithKeysFromAFile) {
  TempFile keys("a\x1bOP\x1b[A\xc3\xa9 \x1b");
  TempFile out;
  std::vector<std::string> polled;
  std::string written_during_run;
  std::string waited;
  {
    StdioSwap swap(keys.Fd(), out.Fd());
    TerminalOptions options;
    options.keys_from_stdin = true;
    HostTerminal terminal(options);
    terminal.Start();
    terminal.Bell();
    terminal.Invalidate();
    terminal.Present(SampleCells(), Presentation::kNow);
    for (int i = 0; i < 7; ++i) polled.push_back(Letter(terminal.Poll()));
    waited = Letter(terminal.Wait());
    written_during_run = out.Content();
    terminal.Finish(SampleCells());
  }
  EXPECT_EQ(polled, (std::vector<std::string>{".", ".", ".", ".", "S", ".", ""}));
  EXPECT_EQ(waited, "");
  EXPECT_EQ(written_during_run, "");
  EXPECT_EQ(out.Content(), ScreenDump(SampleCells()));
}

// Without the option a standard input that is not a terminal is never read.
TEST(PosixTerminalTest, StandardInputThatIsNotATerminalIsLeftAlone) {
  TempFile keys("P ");
  TempFile out;
  std::string polled;
  std::string waited;
  {
    StdioSwap swap(keys.Fd(), out.Fd());
    HostTerminal terminal(TerminalOptions{});
    terminal.Start();
    polled = Letter(terminal.Poll()) + Letter(terminal.Poll());
    waited = Letter(terminal.Wait());
    terminal.Finish(CellGrid{});
  }
  EXPECT_EQ(polled, "");
  EXPECT_EQ(waited, "");
  EXPECT_EQ(::lseek(keys.Fd(), 0, SEEK_CUR), 0);
}

// From a pipe, a poll waits for the bytes of the next key, however they are
// split, and finds no key only at the end of the input.
TEST(PosixTerminalTest, KeysFromAPipeWaitForTheirBytes) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  TempFile out;
  std::thread writer([&] {
    for (const char* piece : {"\x1b", "[", "A", "b", "\x1b", "OP"}) {
      EXPECT_EQ(::write(fds[1], piece, std::char_traits<char>::length(piece)),
                static_cast<ssize_t>(std::char_traits<char>::length(piece)));
    }
    ::close(fds[1]);
  });
  std::vector<std::string> polled;
  std::string waited;
  {
    StdioSwap swap(fds[0], out.Fd());
    TerminalOptions options;
    options.keys_from_stdin = true;
    HostTerminal terminal(options);
    terminal.Start();
    for (int i = 0; i < 4; ++i) polled.push_back(Letter(terminal.Poll()));
    waited = Letter(terminal.Wait());
    terminal.Finish(CellGrid{});
  }
  writer.join();
  ::close(fds[0]);
  EXPECT_EQ(polled, (std::vector<std::string>{".", ".", ".", ""}));
  EXPECT_EQ(waited, "");
}

// The first terminating signal is noted, and it ends a wait for a key that
// may never come.
TEST(PosixTerminalTest, TerminatingSignalEndsAWait) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);  // the writer stays open: no key and no end of input
  TempFile out;
  int pending = 0;
  std::string waited;
  std::string name;
  {
    StdioSwap swap(fds[0], out.Fd());
    TerminalOptions options;
    options.keys_from_stdin = true;
    HostTerminal terminal(options);
    terminal.Start();
    std::thread sender([] { ::kill(::getpid(), SIGTERM); });
    waited = Letter(terminal.Wait());
    sender.join();
    ::raise(SIGINT);  // a later one changes nothing
    pending = terminal.Pending();
    name = terminal.Name(pending);
    terminal.Finish(CellGrid{});
  }
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_EQ(waited, "");
  EXPECT_EQ(pending, SIGTERM);
  EXPECT_EQ(name, "SIGTERM");
  // Handed back by Finish: a SIGTERM now takes its default action.
  EXPECT_EQ(EndedBy(SIGTERM), SIGTERM);
}

int g_previous_handler_calls = 0;
void CountCall(int) { ++g_previous_handler_calls; }

// A handler found at start gets its signals again once the handlers are
// removed, also after a second install, and the noting of the run stops.
TEST(SignalHandlersTest, RemovalHandsSignalsToWhatWasThereBefore) {
  ::signal(SIGUSR1, CountCall);
  InstallSignalHandlers(false);
  ::raise(SIGUSR1);
  EXPECT_EQ(PendingHostSignal(), SIGUSR1);
  EXPECT_EQ(g_previous_handler_calls, 0);
  RemoveSignalHandlers();
  // The handler found is back in place itself, not behind one of the run's.
  struct sigaction now {};
  ::sigaction(SIGUSR1, nullptr, &now);
  EXPECT_EQ(now.sa_handler, CountCall);
  // A second round.
  InstallSignalHandlers(false);
  RemoveSignalHandlers();
  ::raise(SIGUSR1);
  EXPECT_EQ(g_previous_handler_calls, 1);
  ::raise(SIGUSR1);
  EXPECT_EQ(g_previous_handler_calls, 2);
  ::signal(SIGUSR1, SIG_DFL);
  // A default action found at start is taken after a removal.
  InstallSignalHandlers(false);
  RemoveSignalHandlers();
  EXPECT_EQ(EndedBy(SIGHUP), SIGHUP);
}

// A signal ignored at start (nohup) stays ignored.
TEST(PosixTerminalTest, SignalIgnoredAtStartStaysIgnored) {
  TempFile in;
  TempFile out;
  ::signal(SIGHUP, SIG_IGN);
  int pending = -1;
  bool ignored_during_run = false;
  {
    StdioSwap swap(in.Fd(), out.Fd());
    HostTerminal terminal(TerminalOptions{});
    terminal.Start();
    struct sigaction during {};
    ::sigaction(SIGHUP, nullptr, &during);
    ignored_during_run = during.sa_handler == SIG_IGN;
    ::raise(SIGHUP);
    pending = terminal.Pending();
    terminal.Finish(CellGrid{});
  }
  struct sigaction after {};
  ::sigaction(SIGHUP, nullptr, &after);
  ::signal(SIGHUP, SIG_DFL);
  EXPECT_TRUE(ignored_during_run);
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
}

// Every signal that ends a process by default and that a user or the system
// sends to a job ends the run, named; one ignored at start stays ignored;
// one that ends nothing by default is left alone.
struct SignalCase {
  const char* name;
  int number;
  bool ends_run;
};

class TerminatingSignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(TerminatingSignalTest, NotedNamedAndIgnoredWhenIgnoredAtStart) {
  const SignalCase& c = GetParam();
  TempFile in;
  TempFile out;
  int pending = -1;
  int pending_ignored = -1;
  std::string name;
  struct sigaction during_ignored {};
  struct sigaction after_ignored {};
  {
    StdioSwap swap(in.Fd(), out.Fd());
    HostTerminal terminal(TerminalOptions{});
    terminal.Start();
    ::raise(c.number);
    pending = terminal.Pending();
    name = terminal.Name(c.number);
    terminal.Finish(CellGrid{});

    ::signal(c.number, SIG_IGN);
    HostTerminal nohup(TerminalOptions{});
    nohup.Start();
    ::sigaction(c.number, nullptr, &during_ignored);
    ::raise(c.number);
    pending_ignored = nohup.Pending();
    nohup.Finish(CellGrid{});
    ::sigaction(c.number, nullptr, &after_ignored);
    ::signal(c.number, SIG_DFL);
  }
  EXPECT_EQ(pending, c.ends_run ? c.number : 0);
  if (c.ends_run) {
    // A real-time signal is named by its number.
    const bool real_time = c.number >= SIGRTMIN && c.number <= SIGRTMAX;
    EXPECT_EQ(name, real_time ? "signal " + std::to_string(c.number) : std::string(c.name));
  }
  EXPECT_EQ(during_ignored.sa_handler, SIG_IGN);
  EXPECT_EQ(pending_ignored, 0);
  EXPECT_EQ(after_ignored.sa_handler, SIG_IGN);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, TerminatingSignalTest,
    ::testing::Values(SignalCase{"SIGINT", SIGINT, true}, SignalCase{"SIGTERM", SIGTERM, true},
                      SignalCase{"SIGHUP", SIGHUP, true}, SignalCase{"SIGQUIT", SIGQUIT, true},
                      SignalCase{"SIGUSR1", SIGUSR1, true}, SignalCase{"SIGUSR2", SIGUSR2, true},
                      SignalCase{"SIGALRM", SIGALRM, true},
                      SignalCase{"SIGVTALRM", SIGVTALRM, true},
                      SignalCase{"SIGPROF", SIGPROF, true}, SignalCase{"SIGXCPU", SIGXCPU, true},
                      SignalCase{"SIGPWR", SIGPWR, true}, SignalCase{"SIGSTKFLT", SIGSTKFLT, true},
                      SignalCase{"SIGIO", SIGIO, true}, SignalCase{"SIGRTMIN", SIGRTMIN, true},
                      SignalCase{"SIGRTMIN+1", SIGRTMIN + 1, true},
                      SignalCase{"SIGRTMIN+15", SIGRTMIN + 15, true},
                      SignalCase{"SIGRTMAX-14", SIGRTMAX - 14, true},
                      SignalCase{"SIGRTMAX-1", SIGRTMAX - 1, true},
                      SignalCase{"SIGRTMAX", SIGRTMAX, true}, SignalCase{"SIGURG", SIGURG, false},
                      SignalCase{"SIGCHLD", SIGCHLD, false}),
    [](const ::testing::TestParamInfo<SignalCase>& info) {
      std::string name;
      for (const char c : std::string(info.param.name)) {
        name += c == '+'   ? std::string("Plus")
                : c == '-' ? std::string("Minus")
                           : std::string(1, c);
      }
      return name;
    });

// The headless dump that cannot be written says why; a reader that stopped
// reading is no failure.
struct OutputCase {
  const char* name;
  bool closed_pipe;  // else /dev/full
  const char* error;
};

class FinalScreenOutputTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(FinalScreenOutputTest, SaysWhyTheDumpWasNotWritten) {
  const OutputCase& c = GetParam();
  TempFile in;
  int fds[2] = {-1, -1};
  int out = -1;
  if (c.closed_pipe) {
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    out = fds[1];
  } else {
    out = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(out, 0);
  }
  TerminalEnd end;
  {
    StdioSwap swap(in.Fd(), out);
    HostTerminal terminal(TerminalOptions{});
    terminal.Start();
    end = terminal.Finish(SampleCells());
  }
  ::close(out);
  EXPECT_EQ(end.output_error, c.error);
  EXPECT_TRUE(end.notices.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, FinalScreenOutputTest,
    ::testing::Values(OutputCase{"FullDevice", false,
                                 "final screen not written: No space left on device"},
                      OutputCase{"ClosedPipe", true, ""}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return std::string(info.param.name); });

// Closed standard descriptors are opened on /dev/null, so that no file of
// the run can take their numbers (and receive the screen dump).
TEST(PosixTerminalTest, ClosedStandardDescriptorsAreFilled) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(1);
    ::close(2);
    EnsureStandardDescriptors();
    struct stat null_device {};
    struct stat out {};
    struct stat err {};
    const int next = ::open("/dev/null", O_RDONLY);
    const bool ok = ::stat("/dev/null", &null_device) == 0 && ::fstat(1, &out) == 0 &&
                    ::fstat(2, &err) == 0 && out.st_rdev == null_device.st_rdev &&
                    err.st_rdev == null_device.st_rdev && next > 2;
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// The fill by the table's calls: only a descriptor that is closed gets the
// null device, moved into its place unless it opened there itself.
struct StandardFillCase {
  const char* name;
  std::array<bool, 3> closed;
  int opened;              // what the open of /dev/null gives
  std::vector<int> moved;  // the descriptors dup2 filled
  int closes;              // the extra descriptors closed after their move
};

class StandardFillTest : public ::testing::TestWithParam<StandardFillCase> {};

// What the fill did, seen by the calls put in the table.
struct StandardFill {
  const StandardFillCase& c;
  std::vector<int> moved;
  int opens = 0;
  int closes = 0;
};
StandardFill* g_fill = nullptr;

TEST_P(StandardFillTest, FillsOnlyTheClosedOnes) {
  const StandardFillCase& c = GetParam();
  StandardFill fill{c};
  g_fill = &fill;
  {
    CallSwap fcntl(posix_calls.fcntl, [](int fd, int, int) {
      if (fd >= 0 && fd <= 2 && g_fill->c.closed[static_cast<std::size_t>(fd)]) {
        errno = EBADF;
        return -1;
      }
      return 0;
    });
    CallSwap open(posix_calls.open, [](const char* path, int, mode_t) {
      EXPECT_STREQ(path, "/dev/null");
      ++g_fill->opens;
      return g_fill->c.opened;
    });
    CallSwap dup2(posix_calls.dup2, [](int from, int to) {
      EXPECT_EQ(from, g_fill->c.opened);
      g_fill->moved.push_back(to);
      return to;
    });
    CallSwap close(posix_calls.close, [](int fd) {
      EXPECT_EQ(fd, g_fill->c.opened);
      ++g_fill->closes;
      return 0;
    });
    EnsureStandardDescriptors();
  }
  g_fill = nullptr;
  EXPECT_EQ(fill.moved, c.moved);
  EXPECT_EQ(fill.closes, c.closes);
  EXPECT_EQ(fill.opens, static_cast<int>(c.closed[0]) + c.closed[1] + c.closed[2]);
}

const StandardFillCase kStandardFills[] = {
    {"NoneClosed", {false, false, false}, 5, {}, 0},
    {"OutputClosed", {false, true, false}, 5, {1}, 1},
    {"InputOpensInItsOwnPlace", {true, false, false}, 0, {}, 0},
    {"AllClosed", {true, true, true}, 7, {0, 1, 2}, 3},
};

INSTANTIATE_TEST_SUITE_P(Fills, StandardFillTest, ::testing::ValuesIn(kStandardFills),
                         [](const auto& info) { return std::string(info.param.name); });

// The signal path makes its calls by the table: without a wake pipe (pipe2
// refused) a terminating signal is still noted, and the handlers are
// installed and taken back by the table's sigaction.
// The sigaction put in the table counts its calls here.
std::atomic<int>& SigactionCalls() {
  static std::atomic<int> calls{0};
  return calls;
}

TEST(PosixSignalCallsTest, HandlersWorkByTheCallsGiven) {
  CallSwap pipe2(posix_calls.pipe2, [](int*, int) {
    errno = EMFILE;
    return -1;
  });
  CallSwap sigaction(posix_calls.sigaction,
                     [](int number, const struct sigaction* action, struct sigaction* previous) {
                       ++SigactionCalls();
                       return ::sigaction(number, action, previous);
                     });
  SigactionCalls() = 0;
  InstallSignalHandlers(false);
  const int installs = SigactionCalls();
  const int wake = SignalWakeDescriptor();
  ::raise(SIGUSR1);
  const int pending = PendingHostSignal();
  RemoveSignalHandlers();
  EXPECT_GT(installs, 0);
  EXPECT_EQ(wake, -1);
  EXPECT_EQ(pending, SIGUSR1);
}

// A whole run on a pseudo-terminal: keys typed before raw mode survive it,
// F1 is F1, the first frame is drawn over the screen as it was, and the
// terminal is handed back as it was found, cursor on row 25, column 1.
TEST(PosixTerminalTest, RunOnAPseudoTerminal) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    GTEST_SKIP() << "no pseudo-terminals here";
  }
  const std::string slave_name = ::ptsname(master);
  const int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 100;
  ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
  termios before{};
  ASSERT_EQ(::tcgetattr(slave, &before), 0);
  before.c_lflag &= static_cast<tcflag_t>(~ECHO);  // keep typed-ahead keys off the screen
  ASSERT_EQ(::tcsetattr(slave, TCSANOW, &before), 0);
  ASSERT_EQ(::write(master, "a\x1bOPq", 5), 5);  // typed before the run starts

  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(master);
    ::close(report[0]);
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::close(slave);
    ::setenv("LANG", "C.UTF-8", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_CTYPE");
    CellGrid cells;
    const std::string bar = " ERROR: \x1b[2J ";
    for (std::size_t i = 0; i < bar.size(); ++i) {
      cells[CellIndex(5, 13 + static_cast<int>(i))] = {static_cast<std::uint8_t>(bar[i]), 0xCE};
    }
    HostTerminal terminal(TerminalOptions{true});
    terminal.Start();
    terminal.Bell();
    terminal.Present(cells, Presentation::kNow);
    std::string keys = Letter(terminal.Poll());  // never blocks: a lost key fails, it does not hang
    keys += '|' + Letter(terminal.Poll());
    keys += '|' + Letter(terminal.Poll());
    keys += '|' + Letter(terminal.Poll());
    terminal.Finish(cells);
    const ssize_t ignored = ::write(report[1], keys.data(), keys.size());
    (void)ignored;
    ::_exit(0);
  }
  ::close(slave);
  ::close(report[1]);
  const std::string shown = ReadAll(master);  // ends with EIO once the child is gone
  const std::string keys = ReadAll(report[0]);
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  EXPECT_EQ(keys, ".|.|.|");

  VtScreen vt(30, 100);
  vt.Fill(U'x');
  vt.Feed(shown);
  EXPECT_TRUE(vt.errors.empty()) << vt.errors.front();
  EXPECT_EQ(vt.bells, 1);
  EXPECT_EQ(vt.clears, 0);
  EXPECT_EQ(vt.At(5, 12).glyph, U'x');
  EXPECT_EQ(vt.At(5, 13).glyph, U' ');
  EXPECT_EQ(vt.At(5, 14).glyph, U'E');
  EXPECT_EQ(vt.At(5, 14).foreground, 93);
  EXPECT_EQ(vt.At(5, 14).background, 41);
  EXPECT_EQ(vt.At(5, 21).glyph, Cp437CodePoint(27));
  EXPECT_TRUE(vt.CursorVisible());
  EXPECT_EQ(vt.Row(), 25);
  EXPECT_EQ(vt.Column(), 1);
  EXPECT_EQ(vt.Pen().foreground, 0);

  termios after{};
  ASSERT_EQ(::tcgetattr(master, &after), 0);
  EXPECT_EQ(after.c_lflag & (ICANON | ECHO | ISIG), before.c_lflag & (ICANON | ECHO | ISIG));
  EXPECT_EQ(after.c_iflag & (IXON | ICRNL), before.c_iflag & (IXON | ICRNL));
  ::close(master);
}

// A pseudo-terminal of 25 rows and 80 columns without echo, for a terminal
// in this process (through StdioSwap).
class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    slave_name_ = ::ptsname(master_);
    slave_ = ::open(slave_name_.c_str(), O_RDWR | O_NOCTTY);
    if (slave_ < 0) return;
    winsize size{};
    size.ws_row = kScreenRows;
    size.ws_col = kScreenColumns;
    ::ioctl(master_, TIOCSWINSZ, &size);
    termios modes{};
    ::tcgetattr(slave_, &modes);
    modes.c_lflag &= static_cast<tcflag_t>(~ECHO);
    ::tcsetattr(slave_, TCSANOW, &modes);
  }
  ~PseudoTerminal() {
    CloseSlave();
    if (master_ >= 0) ::close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool Ok() const { return slave_ >= 0; }
  int Master() const { return master_; }
  int Slave() const { return slave_; }
  const std::string& SlaveName() const { return slave_name_; }
  void CloseSlave() {
    if (slave_ >= 0) ::close(slave_);
    slave_ = -1;
  }

  // Types `keys` and waits until all of them can be read on the terminal's
  // side. False when they never get there.
  bool Type(std::string_view keys) const {
    int waiting = 0;
    ::ioctl(slave_, FIONREAD, &waiting);
    const auto wanted = static_cast<std::size_t>(waiting) + keys.size();
    if (::write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size())) {
      return false;
    }
    for (int tries = 0; tries < 10'000; ++tries) {
      ::ioctl(slave_, FIONREAD, &waiting);
      if (static_cast<std::size_t>(waiting) >= wanted) return true;
      ::usleep(1'000);
    }
    return false;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string slave_name_;
};

// Sets environment variables (or unsets them, with no value) until the end
// of the scope.
class EnvironmentSwap {
 public:
  explicit EnvironmentSwap(std::vector<std::pair<const char*, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* before = std::getenv(name);
      saved_.emplace_back(name,
                          before != nullptr ? std::optional<std::string>(before) : std::nullopt);
      if (value != nullptr) {
        ::setenv(name, value, 1);
      } else {
        ::unsetenv(name);
      }
    }
  }
  ~EnvironmentSwap() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Keys typed ahead, more than one read of the terminal takes, are taken one
// per poll from the first poll on, the clock standing still: a poll asks the
// terminal again as long as the last look found keys.
TEST(PosixTerminalTest, TypedAheadKeysAreTakenOnePerPoll) {
  PseudoTerminal pty;
  if (!pty.Ok()) GTEST_SKIP() << "no pseudo-terminals here";
  std::string typed;
  for (int i = 0; i < 700; ++i) typed += static_cast<char>('a' + i % 26);
  typed += "\x1bOP";
  ManualClock clock;
  bool arrived = false;
  std::vector<std::string> polled;
  {
    StdioSwap swap(pty.Slave(), pty.Slave());
    HostTerminal terminal(TerminalOptions{}, clock);
    terminal.Start();
    arrived = pty.Type(typed);
    for (std::size_t i = 0; i < 703; ++i) polled.push_back(Letter(terminal.Poll()));
    terminal.Finish(CellGrid{});
  }
  ASSERT_TRUE(arrived);
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < 700; ++i) expected.push_back(Letter(KeyOfCharacter(typed[i])));
  expected.push_back(".");
  expected.push_back("");
  expected.push_back("");
  EXPECT_EQ(polled, expected);
}

// A frame not wanted at once is due only on a screen, never before the
// start nor after the end: a file, or a terminal whose TERM is dumb, shows
// none.
struct FrameDueCase {
  const char* name;
  bool on_terminal;
  const char* term;
  bool due;
};

class FrameDueTest : public ::testing::TestWithParam<FrameDueCase> {};

TEST_P(FrameDueTest, OnlyWhereAScreenShowsIt) {
  const FrameDueCase& c = GetParam();
  PseudoTerminal pty;
  if (c.on_terminal && !pty.Ok()) GTEST_SKIP() << "no pseudo-terminals here";
  TempFile out;
  EnvironmentSwap environment({std::pair<const char*, const char*>{"TERM", c.term}});
  ManualClock clock;
  std::vector<bool> due;
  {
    StdioSwap swap(c.on_terminal ? pty.Slave() : out.Fd(), c.on_terminal ? pty.Slave() : out.Fd());
    HostTerminal terminal(TerminalOptions{}, clock);
    due.push_back(terminal.FrameDue());
    terminal.Start();
    due.push_back(terminal.FrameDue());
    terminal.Finish(CellGrid{});
    due.push_back(terminal.FrameDue());
  }
  EXPECT_EQ(due, (std::vector<bool>{false, c.due, false}));
}

INSTANTIATE_TEST_SUITE_P(Outputs, FrameDueTest,
                         ::testing::Values(FrameDueCase{"File", false, "xterm", false},
                                           FrameDueCase{"Screen", true, "xterm", true},
                                           FrameDueCase{"DumbTerminal", true, "dumb", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Once a look found no key, the polls within the next millisecond do not ask
// the terminal: a key typed then waits in it and is taken by the first poll
// a millisecond after that look. A wait for a key asks at once.
TEST(PosixTerminalTest, AKeyTypedDuringTheRunIsAskedForAMillisecondAfterTheLastLook) {
  PseudoTerminal pty;
  if (!pty.Ok()) GTEST_SKIP() << "no pseudo-terminals here";
  ManualClock clock;
  bool arrived = false;
  std::vector<std::string> polled;
  std::string waited;
  {
    StdioSwap swap(pty.Slave(), pty.Slave());
    HostTerminal terminal(TerminalOptions{}, clock);
    terminal.Start();
    polled.push_back(Letter(terminal.Poll()));  // the first look: nothing typed
    clock.Advance(200);
    arrived = pty.Type("x");
    polled.push_back(Letter(terminal.Poll()));
    clock.Advance(799);
    polled.push_back(Letter(terminal.Poll()));  // 999 microseconds after the look
    clock.Advance(1);
    polled.push_back(Letter(terminal.Poll()));  // a millisecond after it: found
    polled.push_back(Letter(terminal.Poll()));  // asks again, as the last look found a key
    arrived = pty.Type("w") && arrived;
    polled.push_back(Letter(terminal.Poll()));  // the look before came up empty
    waited = Letter(terminal.Wait());
    terminal.Finish(CellGrid{});
  }
  ASSERT_TRUE(arrived);
  EXPECT_EQ(polled, (std::vector<std::string>{"", "", "", ".", "", ""}));
  EXPECT_EQ(waited, ".");
}

// The cells of `cells` as a terminal shows them.
void ExpectShown(const VtScreen& vt, const CellGrid& cells) {
  constexpr std::array<int, 8> kAnsi = {0, 4, 2, 6, 1, 5, 3, 7};
  int wrong = 0;
  for (int row = 1; row <= kScreenRows; ++row) {
    for (int column = 1; column <= kScreenColumns; ++column) {
      const Cell& cell = cells[CellIndex(row, column)];
      const VtCell& shown = vt.At(row, column);
      const int foreground = cell.attribute & 0x0F;
      const bool same = shown.glyph == Cp437CodePoint(cell.code) &&
                        shown.foreground == (foreground < 8 ? 30 : 90) + kAnsi[foreground & 7] &&
                        shown.background == 40 + kAnsi[(cell.attribute >> 4) & 7] &&
                        shown.blink == ((cell.attribute & 0x80) != 0);
      if (!same && ++wrong <= 3) ADD_FAILURE() << "row " << row << ", column " << column;
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Takes what the terminal's master side has for the reader, at most `most`
// bytes, waiting a little for bytes on their way.
std::string ReadSome(int fd, std::size_t most) {
  pollfd in{fd, POLLIN, 0};
  if (::poll(&in, 1, 50) <= 0) return "";
  std::string out(most, '\0');
  const ssize_t got = ::read(fd, out.data(), most);
  out.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return out;
}

// Frames to a terminal that reads slowly and then not at all: none holds the
// run up, though the terminal takes frames in pieces and its queue fills;
// the frames it cannot take are left out and the descriptors shared with
// the shell stay blocking. Once it reads again the final screen arrives
// whole and exact, with no sequence cut by another, though the frames left
// out changed cells that the final one has as well.
TEST(PosixTerminalTest, ASlowTerminalNeverHoldsTheRunUp) {
  PseudoTerminal pty;
  if (!pty.Ok()) GTEST_SKIP() << "no pseudo-terminals here";
  EnvironmentSwap environment(
      {{"TERM", "xterm"}, {"LANG", "C.UTF-8"}, {"LC_ALL", nullptr}, {"LC_CTYPE", nullptr}});
  // No cell is the same in two frames (each frame has a colour of its own);
  // every glyph takes three bytes.
  constexpr int kFrames = 80;
  std::vector<CellGrid> frames(kFrames);
  for (int k = 0; k < kFrames; ++k) {
    for (int i = 0; i < kScreenRows * kScreenColumns; ++i) {
      frames[k][i] = {static_cast<std::uint8_t>(0xB0 + (k + i) % 48), static_cast<std::uint8_t>(k)};
    }
  }
  CellGrid final_cells = frames.back();
  for (int column = 1; column <= kScreenColumns; ++column) {
    final_cells[CellIndex(1, column)] = {'=', 0x70};
  }

  ManualClock clock;
  bool queue_full = false;
  bool shared_blocking = false;
  std::string shown;
  std::thread reader;
  {
    StdioSwap swap(pty.Slave(), pty.Slave());
    HostTerminal terminal(TerminalOptions{}, clock);
    terminal.Start();
    for (int k = 0; k < kFrames; ++k) {
      terminal.Present(frames[k], Presentation::kMaySkip);
      EXPECT_EQ(terminal.Poll(), Key::kNone);
      clock.Advance(40'000);
      if (k < kFrames / 2) shown += ReadSome(pty.Master(), 1'000);  // then it stops reading
    }
    const int probe = ::open(pty.SlaveName().c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    pollfd room{probe, POLLOUT, 0};
    queue_full = probe >= 0 && ::poll(&room, 1, 0) == 0;
    if (probe >= 0) ::close(probe);
    shared_blocking = (::fcntl(STDOUT_FILENO, F_GETFL) & O_NONBLOCK) == 0 &&
                      (::fcntl(STDIN_FILENO, F_GETFL) & O_NONBLOCK) == 0;
    reader = std::thread([&] { shown += ReadAll(pty.Master()); });
    terminal.Finish(final_cells);
  }
  pty.CloseSlave();  // the last descriptor on the terminal: the reader comes to its end
  reader.join();
  EXPECT_TRUE(queue_full);
  EXPECT_TRUE(shared_blocking);
  VtScreen vt(kScreenRows, kScreenColumns);
  vt.Feed(shown);
  EXPECT_TRUE(vt.errors.empty()) << vt.errors.front();
  ExpectShown(vt, final_cells);
  EXPECT_LT(vt.glyphs_written, kFrames * kScreenRows * kScreenColumns / 2);
  EXPECT_TRUE(vt.CursorVisible());
  EXPECT_EQ(vt.Row(), 25);
  EXPECT_EQ(vt.Column(), 1);
}

// Everything the master side has for the reader, until no byte comes for a
// little while.
std::string Drain(int fd) {
  std::string out;
  for (std::string got = ReadSome(fd, 65536); !got.empty(); got = ReadSome(fd, 65536)) out += got;
  return out;
}

// Sets the size of the terminal on `master` and tells the run, as the
// terminal does its foreground process group.
void Resize(int master, int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
  ::raise(SIGWINCH);
}

// After a resize the next frame of the pass is the whole screen at the new
// size, cleared first, even where no cell changed; a frame drawn on the
// smaller terminal makes the notice at the end.
TEST(PosixTerminalTest, AResizeRepaintsTheNextFrameWhole) {
  PseudoTerminal pty;
  if (!pty.Ok()) GTEST_SKIP() << "no pseudo-terminals here";
  EnvironmentSwap environment(
      {{"TERM", "xterm"}, {"LANG", "C.UTF-8"}, {"LC_ALL", nullptr}, {"LC_CTYPE", nullptr}});
  // A colour for each row, so that a whole frame fits in the terminal's queue.
  CellGrid cells;
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i) {
    cells[i] = {static_cast<std::uint8_t>(0xB0 + i % 48),
                static_cast<std::uint8_t>(i / kScreenColumns + 1)};
  }
  ManualClock clock;
  std::string small;
  std::string back;
  TerminalEnd end;
  {
    StdioSwap swap(pty.Slave(), pty.Slave());
    HostTerminal terminal(TerminalOptions{}, clock);
    terminal.Start();
    terminal.Present(cells, Presentation::kMaySkip);
    Drain(pty.Master());
    clock.Advance(40'000);
    Resize(pty.Master(), 20, 60);
    terminal.Present(cells, Presentation::kMaySkip);
    small = Drain(pty.Master());
    clock.Advance(40'000);
    Resize(pty.Master(), kScreenRows, kScreenColumns);
    terminal.Present(cells, Presentation::kMaySkip);
    back = Drain(pty.Master());
    std::thread reader([&] { Drain(pty.Master()); });
    end = terminal.Finish(cells);
    reader.join();
  }
  VtScreen vt_small(20, 60);
  vt_small.Fill(U'x');
  vt_small.Feed(small);
  EXPECT_TRUE(vt_small.errors.empty()) << vt_small.errors.front();
  EXPECT_EQ(vt_small.clears, 1);
  for (int row = 1; row <= 20; ++row) {
    for (int column = 1; column <= 60; ++column) {
      ASSERT_EQ(vt_small.At(row, column).glyph, Cp437CodePoint(cells[CellIndex(row, column)].code))
          << row << "," << column;
    }
  }
  VtScreen vt_back(kScreenRows, kScreenColumns);
  vt_back.Fill(U'x');
  vt_back.Feed(back);
  EXPECT_TRUE(vt_back.errors.empty()) << vt_back.errors.front();
  EXPECT_EQ(vt_back.clears, 1);
  ExpectShown(vt_back, cells);
  EXPECT_EQ(end.notices, std::vector<std::string>{
                             "the screen needs 80 columns and 25 rows; only part was shown"});
}

// A frame only offered is drawn when the terminal last said it was due, the
// pass having drawn its cells for it: after a no it is left out, however
// long the pass took since, and the next one asked for goes out.
TEST(PosixTerminalTest, AnOfferedFrameFollowsTheAnswerGivenForIt) {
  PseudoTerminal pty;
  if (!pty.Ok()) GTEST_SKIP() << "no pseudo-terminals here";
  EnvironmentSwap environment(
      {{"TERM", "xterm"}, {"LANG", "C.UTF-8"}, {"LC_ALL", nullptr}, {"LC_CTYPE", nullptr}});
  CellGrid first;
  CellGrid second;
  second[CellIndex(5, 7)] = {'Z', 0x1E};
  ManualClock clock;
  std::vector<bool> due;
  std::string after_no;
  std::string after_yes;
  {
    StdioSwap swap(pty.Slave(), pty.Slave());
    HostTerminal terminal(TerminalOptions{}, clock);
    terminal.Start();
    due.push_back(terminal.FrameDue());
    terminal.Present(first, Presentation::kMaySkip);
    Drain(pty.Master());
    clock.Advance(20'000);
    due.push_back(terminal.FrameDue());
    clock.Advance(20'000);
    terminal.Present(second, Presentation::kMaySkip);
    after_no = Drain(pty.Master());
    due.push_back(terminal.FrameDue());
    terminal.Present(second, Presentation::kMaySkip);
    after_yes = Drain(pty.Master());
    std::thread reader([&] { Drain(pty.Master()); });
    terminal.Finish(second);
    reader.join();
  }
  EXPECT_EQ(due, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(after_no, "");
  EXPECT_NE(after_yes.find('Z'), std::string::npos) << after_yes;
}

// The id of the calling thread, and whether that thread sleeps in the kernel.
pid_t ThreadId() { return static_cast<pid_t>(::gettid()); }

bool Sleeping(pid_t thread) {
  const std::string path = "/proc/self/task/" + std::to_string(thread) + "/stat";
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  const std::string stat = ReadAll(fd);
  ::close(fd);
  const std::size_t end = stat.rfind(')');
  return end != std::string::npos && stat.compare(end + 2, 1, "S") == 0;
}

// The final screen to a terminal whose reader has stopped waits for room
// until a terminating signal comes; then the modes are back at once, the
// run learns of the signal, and the screen is said not to be there. A
// terminal that is not read at all takes nothing more.
TEST(PosixTerminalTest, ASignalEndsTheWaitForATerminalThatDoesNotRead) {
  PseudoTerminal pty;
  if (!pty.Ok()) GTEST_SKIP() << "no pseudo-terminals here";
  EnvironmentSwap environment(
      {{"TERM", "xterm"}, {"LANG", "C.UTF-8"}, {"LC_ALL", nullptr}, {"LC_CTYPE", nullptr}});
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.Slave(), &before), 0);
  CellGrid cells;
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i) cells[i] = {'#', 0x1E};
  termios during{};
  termios after{};
  TerminalEnd end;
  bool full = false;
  {
    StdioSwap swap(pty.Slave(), pty.Slave());
    HostTerminal terminal(TerminalOptions{});
    terminal.Start();
    ::tcgetattr(pty.Slave(), &during);
    // The reader stops: the terminal's queue fills up.
    const int filler = ::open(pty.SlaveName().c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    const std::string block(4096, 'x');
    pollfd room{filler, POLLOUT, 0};
    while (filler >= 0 && ::poll(&room, 1, 300) > 0) {
      if (::write(filler, block.data(), block.size()) < 0 && errno != EAGAIN) break;
    }
    full = filler >= 0 && ::poll(&room, 1, 0) == 0;
    if (filler >= 0) ::close(filler);
    const pid_t waiting = ThreadId();
    std::thread sender([waiting] {
      int asleep = 0;
      for (int tries = 0; tries < 20'000 && asleep < 5; ++tries) {
        asleep = Sleeping(waiting) ? asleep + 1 : 0;
        ::usleep(1'000);
      }
      ::kill(::getpid(), SIGTERM);
    });
    end = terminal.Finish(cells);
    sender.join();
    ::tcgetattr(pty.Slave(), &after);
  }
  ASSERT_TRUE(full);
  EXPECT_FALSE(during.c_lflag & ICANON);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(end.signal, SIGTERM);
  EXPECT_EQ(end.output_error, "final screen not written: the terminal was not taking it");
}

// Fills the output queue of the terminal `slave_name` until it has had no
// room for a while, as a terminal whose reader stopped; false if it could
// not.
bool FillTerminal(const std::string& slave_name) {
  const int filler = ::open(slave_name.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK);
  if (filler < 0) return false;
  const std::string block(4096, 'x');
  pollfd room{filler, POLLOUT, 0};
  while (::poll(&room, 1, 300) > 0) {
    if (::write(filler, block.data(), block.size()) < 0 && errno != EAGAIN) break;
  }
  const bool full = ::poll(&room, 1, 0) == 0;
  ::close(filler);
  return full;
}

// The signal that ended the run (here: before the final screen) does not end
// the wait for the terminal to take the final screen: a terminal that reads
// gets all of it; one that does not is given up when a further signal comes
// (the wait for room is then made longer than any test runs, so that only
// that signal can end it) or after a second in which it takes nothing.
struct FinalWaitCase {
  const char* name;
  bool reads;
  int further;  // the signal sent once the wait sleeps, 0: none
  const char* output_error;
};

class FinalWaitTest : public ::testing::TestWithParam<FinalWaitCase> {};

// Whether Finish has begun, and whether the poll put in its table then ran
// out of time.
std::atomic<bool> g_finishing{false};
std::atomic<bool> g_timed_out{false};

TEST_P(FinalWaitTest, TheSignalThatEndedTheRunLeavesTheTerminalTime) {
  const FinalWaitCase& c = GetParam();
  PseudoTerminal pty;
  if (!pty.Ok()) GTEST_SKIP() << "no pseudo-terminals here";
  MapEnvironment env;
  env.values = {{"TERM", "xterm"}, {"LANG", "C.UTF-8"}};
  ManualClock clock;
  g_finishing = false;
  g_timed_out = false;
  PosixCalls calls = posix_calls;
  if (c.further != 0) {
    calls.poll = [](pollfd* fds, nfds_t n, int timeout) {
      if (!g_finishing || timeout <= 0) return ::poll(fds, n, timeout);
      const int ready = ::poll(fds, n, 600'000);
      if (ready == 0) g_timed_out = true;
      return ready;
    };
  }
  CellGrid cells;
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i) {
    cells[i] = {static_cast<std::uint8_t>('A' + i % 26), 0x1E};
  }
  std::string shown;
  std::thread reader;
  TerminalEnd end;
  bool full = true;
  {
    StdioSwap swap(pty.Slave(), pty.Slave());
    CallSwap table(posix_calls, calls);
    HostTerminal terminal = PosixTerminalWith(TerminalOptions{}, clock, env);
    if (c.reads) reader = std::thread([&] { shown = ReadAll(pty.Master()); });
    terminal.Start();
    if (!c.reads) full = FillTerminal(pty.SlaveName());
    ::raise(SIGTERM);
    std::atomic<bool> done{false};
    std::thread sender;
    if (c.further != 0) {
      sender = std::thread([&done, waiting = ThreadId(), further = c.further] {
        int asleep = 0;
        while (!done && asleep < 5) {
          asleep = Sleeping(waiting) ? asleep + 1 : 0;
          ::usleep(1'000);
        }
        if (!done) ::kill(::getpid(), further);
      });
    }
    g_finishing = true;
    end = terminal.Finish(cells);
    done = true;
    if (sender.joinable()) sender.join();
  }
  pty.CloseSlave();
  if (reader.joinable()) reader.join();
  ASSERT_TRUE(full);
  EXPECT_EQ(end.output_error, c.output_error);
  EXPECT_EQ(end.signal, c.reads ? 0 : SIGTERM);
  EXPECT_FALSE(g_timed_out);
  if (c.reads) {
    VtScreen vt(kScreenRows, kScreenColumns);
    vt.Feed(shown);
    EXPECT_TRUE(vt.errors.empty()) << vt.errors.front();
    ExpectShown(vt, cells);
    EXPECT_TRUE(vt.CursorVisible());
  }
}

const FinalWaitCase kFinalWaits[] = {
    {"ATerminalThatReadsGetsTheWholeScreen", true, 0, ""},
    {"OneThatTakesNothingIsGivenUpAfterASecond", false, 0,
     "final screen not written: the terminal was not taking it"},
    {"OrAtAFurtherSignal", false, SIGINT,
     "final screen not written: the terminal was not taking it"},
};

INSTANTIATE_TEST_SUITE_P(Ends, FinalWaitTest, ::testing::ValuesIn(kFinalWaits),
                         [](const auto& info) { return std::string(info.param.name); });

// Faults of the terminal's own calls, made through the table the terminal
// is given. Modes that cannot be set leave the terminal as it was and the
// run to its end with the final screen shown; so does a poll that fails,
// which gives no more keys (a key typed is not read); a frame write that
// fails (EIO, as on a terminal that hung up) ends the writing for good, and
// the end says that the final screen was not written.
struct CallFaultCase {
  const char* name;
  void (*arm)(PosixCalls& calls);
  const char* output_error;  // "" when the final screen was written
};

class PosixTerminalCallFaultTest : public ::testing::TestWithParam<CallFaultCase> {};

// The writes to the terminal the write put in its table saw.
int g_terminal_writes = 0;

TEST_P(PosixTerminalCallFaultTest, TheRunEndsAsItShould) {
  const CallFaultCase& c = GetParam();
  PseudoTerminal pty;
  if (!pty.Ok()) GTEST_SKIP() << "no pseudo-terminals here";
  termios before{};
  ASSERT_EQ(::tcgetattr(pty.Slave(), &before), 0);
  ASSERT_EQ(::write(pty.Master(), "x", 1), 1);  // a key typed ahead
  MapEnvironment env;
  env.values = {{"TERM", "xterm"}, {"LANG", "C.UTF-8"}};
  ManualClock clock;
  g_terminal_writes = 0;
  PosixCalls calls = posix_calls;
  c.arm(calls);
  CellGrid final_cells;
  for (int i = 0; i < kScreenRows * kScreenColumns; ++i) {
    final_cells[i] = {static_cast<std::uint8_t>('A' + i % 26), 0x1E};
  }
  std::string shown;
  std::thread reader;
  std::string key;
  termios during{};
  termios after{};
  TerminalEnd end;
  {
    StdioSwap swap(pty.Slave(), pty.Slave());
    CallSwap table(posix_calls, calls);
    HostTerminal terminal = PosixTerminalWith(TerminalOptions{}, clock, env);
    reader = std::thread([&] { shown = ReadAll(pty.Master()); });
    terminal.Start();
    ::tcgetattr(pty.Slave(), &during);
    for (int k = 0; k < 6; ++k) {
      CellGrid cells = SampleCells();
      cells[CellIndex(10, 10 + k)] = {static_cast<std::uint8_t>('0' + k), 0x1E};
      terminal.Present(cells, Presentation::kMaySkip);
      key += Letter(terminal.Poll());
      clock.Advance(40'000);
    }
    end = terminal.Finish(final_cells);
    ::tcgetattr(pty.Slave(), &after);
  }
  pty.CloseSlave();
  reader.join();
  EXPECT_EQ(end.output_error, c.output_error);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  VtScreen vt(kScreenRows, kScreenColumns);
  vt.Feed(shown);
  EXPECT_TRUE(vt.errors.empty()) << vt.errors.front();
  if (std::string(c.name) == "ModesCannotBeSet") {
    EXPECT_TRUE(during.c_lflag & ICANON);  // raw mode never came
  }
  if (std::string(c.name) == "PollFails") {
    EXPECT_FALSE(during.c_lflag & ICANON);
    EXPECT_EQ(key, "");  // in raw mode, typed ahead, but never read
  }
  if (std::string(c.name) == "FrameWriteFails") {
    EXPECT_EQ(g_terminal_writes, 3);  // nothing is written after the failed write
  } else {
    ExpectShown(vt, final_cells);
    EXPECT_TRUE(vt.CursorVisible());
  }
}

const CallFaultCase kCallFaults[] = {
    {"ModesCannotBeSet",
     [](PosixCalls& calls) {
       calls.tcsetattr = [](int, int, const termios*) {
         errno = EIO;
         return -1;
       };
     },
     ""},
    {"PollFails",
     [](PosixCalls& calls) {
       calls.poll = [](pollfd*, nfds_t, int) {
         errno = EINVAL;
         return -1;
       };
     },
     ""},
    // The third write to the terminal (the first two: the hidden cursor and
    // the first frame) fails.
    {"FrameWriteFails",
     [](PosixCalls& calls) {
       calls.write = [](int fd, const void* buf, std::size_t n) -> ssize_t {
         if (fd <= STDERR_FILENO && fd != STDOUT_FILENO) return ::write(fd, buf, n);
         if (++g_terminal_writes >= 3) {
           errno = EIO;
           return -1;
         }
         return ::write(fd, buf, n);
       };
     },
     "final screen not written: Input/output error"},
};

INSTANTIATE_TEST_SUITE_P(Faults, PosixTerminalCallFaultTest, ::testing::ValuesIn(kCallFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tamrix
