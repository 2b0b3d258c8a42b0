#include "platform/posix/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/cp437.h"
#include "platform/process.h"
#include "platform/vt_screen.h"

namespace tamrix {
namespace {

std::string Scan(int code) { return std::string{'\0', static_cast<char>(code)}; }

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

ScreenCells SampleScreen() {
  ScreenCells cells;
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
    PosixTerminal terminal(options);
    terminal.Start();
    terminal.Bell();
    terminal.Invalidate();
    terminal.Present(SampleScreen(), true);
    for (int i = 0; i < 7; ++i) polled.push_back(terminal.Poll());
    waited = terminal.Wait();
    written_during_run = out.Content();
    terminal.Finish(SampleScreen());
  }
  EXPECT_EQ(polled, (std::vector<std::string>{"a", Scan(59), Scan(72), "\x82", " ", "\x1b", ""}));
  EXPECT_EQ(waited, "");
  EXPECT_EQ(written_during_run, "");
  EXPECT_EQ(out.Content(), ScreenDump(SampleScreen()));
}

// Without the option a standard input that is not a terminal is never read.
TEST(PosixTerminalTest, StandardInputThatIsNotATerminalIsLeftAlone) {
  TempFile keys("P ");
  TempFile out;
  std::string polled;
  std::string waited;
  {
    StdioSwap swap(keys.Fd(), out.Fd());
    PosixTerminal terminal(TerminalOptions{});
    terminal.Start();
    polled = terminal.Poll() + terminal.Poll();
    waited = terminal.Wait();
    terminal.Finish(ScreenCells{});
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
    PosixTerminal terminal(options);
    terminal.Start();
    for (int i = 0; i < 4; ++i) polled.push_back(terminal.Poll());
    waited = terminal.Wait();
    terminal.Finish(ScreenCells{});
  }
  writer.join();
  ::close(fds[0]);
  EXPECT_EQ(polled, (std::vector<std::string>{Scan(72), "b", Scan(59), ""}));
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
    PosixTerminal terminal(options);
    terminal.Start();
    std::thread sender([] { ::kill(::getpid(), SIGTERM); });
    waited = terminal.Wait();
    sender.join();
    ::raise(SIGINT);  // a later one changes nothing
    pending = terminal.Pending();
    name = terminal.Name(pending);
    terminal.Finish(ScreenCells{});
  }
  ::close(fds[0]);
  ::close(fds[1]);
  EXPECT_EQ(waited, "");
  EXPECT_EQ(pending, SIGTERM);
  EXPECT_EQ(name, "SIGTERM");
  struct sigaction after {};
  ::sigaction(SIGTERM, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_DFL);  // handed back by Finish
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
    PosixTerminal terminal(TerminalOptions{});
    terminal.Start();
    struct sigaction during {};
    ::sigaction(SIGHUP, nullptr, &during);
    ignored_during_run = during.sa_handler == SIG_IGN;
    ::raise(SIGHUP);
    pending = terminal.Pending();
    terminal.Finish(ScreenCells{});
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
    PosixTerminal terminal(TerminalOptions{});
    terminal.Start();
    ::raise(c.number);
    pending = terminal.Pending();
    name = terminal.Name(c.number);
    terminal.Finish(ScreenCells{});

    ::signal(c.number, SIG_IGN);
    PosixTerminal nohup(TerminalOptions{});
    nohup.Start();
    ::sigaction(c.number, nullptr, &during_ignored);
    ::raise(c.number);
    pending_ignored = nohup.Pending();
    nohup.Finish(ScreenCells{});
    ::sigaction(c.number, nullptr, &after_ignored);
    ::signal(c.number, SIG_DFL);
  }
  EXPECT_EQ(pending, c.ends_run ? c.number : 0);
  if (c.ends_run) {
    EXPECT_EQ(name, c.name);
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
                      SignalCase{"SIGURG", SIGURG, false}, SignalCase{"SIGCHLD", SIGCHLD, false}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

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
    PosixTerminal terminal(TerminalOptions{});
    terminal.Start();
    end = terminal.Finish(SampleScreen());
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
    ScreenCells cells;
    const std::string bar = " ERROR: \x1b[2J ";
    for (std::size_t i = 0; i < bar.size(); ++i) {
      cells[CellIndex(5, 13 + static_cast<int>(i))] = {static_cast<std::uint8_t>(bar[i]), 0xCE};
    }
    PosixTerminal terminal(TerminalOptions{true});
    terminal.Start();
    terminal.Bell();
    terminal.Present(cells, true);
    std::string keys = terminal.Poll();  // never blocks: a lost key fails, it does not hang
    keys += '|' + terminal.Poll();
    keys += '|' + terminal.Poll();
    keys += '|' + terminal.Poll();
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

  EXPECT_EQ(keys, "a|" + Scan(59) + "|q|");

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

}  // namespace
}  // namespace tamrix
