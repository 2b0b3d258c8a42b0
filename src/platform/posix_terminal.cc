#include "platform/posix_terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "platform/ansi_renderer.h"
#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/posix_io.h"
#include "platform/posix_signals.h"

namespace tamrix {
namespace {

using Clock = std::chrono::steady_clock;

// How long a read that ends inside a possible key waits for the rest.
constexpr std::chrono::milliseconds kEscapeWait{50};
// The shortest time between two frames that are not wanted at once.
constexpr std::chrono::milliseconds kFrameInterval{33};
// Bytes taken from standard input by one read.
constexpr std::size_t kTerminalChunk = 256;
constexpr std::size_t kScriptChunk = 4096;

std::string_view EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string_view() : std::string_view(value);
}

// tcsetattr, retried on EINTR. With `quietly` SIGTTOU is held back, so that
// handing the terminal back from the background does not stop the process.
void SetModes(const termios& modes, int when, bool quietly) {
  sigset_t ttou;
  sigset_t old_mask;
  if (quietly) {
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    ::sigprocmask(SIG_BLOCK, &ttou, &old_mask);
  }
  while (::tcsetattr(STDIN_FILENO, when, &modes) != 0 && errno == EINTR) {
  }
  if (quietly) ::sigprocmask(SIG_SETMASK, &old_mask, nullptr);
}

// Raw input that keeps the terminal's signals: no line editing, no echo, no
// flow control, no translation of CR, 8-bit bytes, one byte at a time.
termios RawModes(const termios& saved) {
  termios raw = saved;
  raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
  raw.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL | INLCR | IGNCR | ISTRIP));
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

enum class Readiness { kInput, kWoken, kTimeout };

// Waits up to `timeout_ms` (-1: without end) for `fd` (none when -1) to
// have input or for a signal to be noted.
Readiness WaitForInput(int fd, int timeout_ms) {
  pollfd fds[2];
  nfds_t count = 0;
  const int wake = SignalWakeDescriptor();
  if (wake >= 0) fds[count++] = {wake, POLLIN, 0};
  if (fd >= 0) fds[count++] = {fd, POLLIN, 0};
  const int ready = ::poll(fds, count, timeout_ms);
  if (ready < 0) return Readiness::kWoken;  // EINTR: a signal came
  if (ready == 0) return Readiness::kTimeout;
  if (wake >= 0 && fds[0].revents != 0) return Readiness::kWoken;
  return Readiness::kInput;
}

}  // namespace

struct PosixTerminal::Impl {
  enum class KeySource { kNone, kTerminal, kScript };

  explicit Impl(const TerminalOptions& options) : options(options) {}

  void Start();
  void Finish(const ScreenCells& cells);
  void Abandon();
  void Present(const ScreenCells& cells, bool now);
  std::string Poll();
  std::string Wait();

  void QuerySize();
  void EnterRaw();
  void ArmEmergency();
  void Draw();
  void Write(std::string_view bytes);
  void HandleSignals();
  void Suspend();
  void Resume();
  bool InForeground() const;
  void FillKeys(bool block);
  void ReadInput();

  const TerminalOptions options;
  bool started = false;
  bool finished = false;
  bool input_tty = false;
  bool output_tty = false;
  KeySource source = KeySource::kNone;

  // Display.
  TerminalShape shape;
  FrontScreen front;
  ScreenCells latest{};  // the cells last drawn, drawn again after a resize or a stop
  bool have_latest = false;
  bool bell = false;
  bool drawn_once = false;
  Clock::time_point last_frame{};
  bool output_broken = false;
  bool cursor_hidden = false;
  // Stopped or sent to the background: the terminal is handed back and
  // nothing is drawn or read until the process is in the foreground again.
  bool away = false;

  // Keyboard.
  termios saved{};
  bool raw = false;
  KeyDecoder decoder;
  bool input_ended = false;
};

void PosixTerminal::Impl::Start() {
  if (started) return;
  started = true;
  input_tty = ::isatty(STDIN_FILENO) == 1;
  output_tty = ::isatty(STDOUT_FILENO) == 1;
  if (input_tty) {
    source = KeySource::kTerminal;
  } else if (options.keys_from_stdin) {
    source = KeySource::kScript;
  }
  shape.utf8 = LocaleIsUtf8(EnvironmentValue("LC_ALL"), EnvironmentValue("LC_CTYPE"),
                            EnvironmentValue("LANG"));
  QuerySize();
  InstallSignalHandlers(input_tty || output_tty);
  if (input_tty && ::tcgetattr(STDIN_FILENO, &saved) == 0) EnterRaw();
  if (output_tty) {
    Write(kHideCursor);
    cursor_hidden = true;
  }
  ArmEmergency();
}

void PosixTerminal::Impl::QuerySize() {
  winsize size{};
  if (output_tty && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 &&
      size.ws_col > 0) {
    shape.rows = size.ws_row;
    shape.columns = size.ws_col;
  } else {
    shape.rows = kScreenRows;
    shape.columns = kScreenColumns;
  }
}

void PosixTerminal::Impl::EnterRaw() {
  SetModes(RawModes(saved), TCSANOW, false);  // typed-ahead keys stay
  raw = true;
}

void PosixTerminal::Impl::ArmEmergency() {
  if (away) return;  // the terminal is already handed back
  const std::string leave = cursor_hidden ? LeaveSequence(shape.rows) : std::string();
  SetEmergencyRestore(raw ? &saved : nullptr, leave);
}

void PosixTerminal::Impl::Finish(const ScreenCells& cells) {
  if (finished) return;
  if (!started) Start();
  finished = true;
  if (!output_tty) {
    Write(ScreenDump(cells));
  } else if (!away) {
    if (TakeSignalNotes().resized) {
      QuerySize();
      front.known = false;
    }
    std::string out = bell ? "\a" : "";
    RenderFrame(cells, shape, front, out);
    out += LeaveSequence(shape.rows);
    Write(out);
  }
  cursor_hidden = false;
  if (raw) SetModes(saved, TCSAFLUSH, true);  // keys left over never reach the shell
  raw = false;
  ClearEmergencyRestore();
  RemoveSignalHandlers();
}

void PosixTerminal::Impl::Abandon() {
  if (!started || finished) return;
  finished = true;
  if (cursor_hidden && !away) Write(LeaveSequence(shape.rows));
  cursor_hidden = false;
  if (raw) SetModes(saved, TCSAFLUSH, true);
  raw = false;
  ClearEmergencyRestore();
  RemoveSignalHandlers();
}

void PosixTerminal::Impl::Write(std::string_view bytes) {
  if (output_broken || bytes.empty()) return;
  if (!WriteAll(STDOUT_FILENO, bytes)) output_broken = true;
}

void PosixTerminal::Impl::Present(const ScreenCells& cells, bool now) {
  HandleSignals();
  if (!output_tty || away || finished) return;
  if (!now && drawn_once && Clock::now() - last_frame < kFrameInterval) return;
  latest = cells;
  have_latest = true;
  Draw();
}

void PosixTerminal::Impl::Draw() {
  std::string out = bell ? "\a" : "";
  bell = false;
  RenderFrame(latest, shape, front, out);
  Write(out);
  last_frame = Clock::now();
  drawn_once = true;
}

void PosixTerminal::Impl::HandleSignals() {
  if (!started || finished) return;
  const SignalNotes notes = TakeSignalNotes();
  if (notes.resized) {
    QuerySize();
    front.known = false;
    ArmEmergency();
  }
  if (notes.stop) {
    Suspend();
  } else if (notes.resumed) {
    Resume();
  } else if (notes.resized && output_tty && !away && have_latest) {
    Draw();
  }
}

bool PosixTerminal::Impl::InForeground() const {
  const int fd = input_tty ? STDIN_FILENO : STDOUT_FILENO;
  return ::tcgetpgrp(fd) == ::getpgrp();
}

void PosixTerminal::Impl::Suspend() {
  if (!away) {
    if (cursor_hidden) Write(LeaveSequence(shape.rows));
    if (raw) SetModes(saved, TCSANOW, true);
    away = true;
    ClearEmergencyRestore();
  }
  StopProcess();
  TakeSignalNotes();  // the SIGCONT that woke us
  Resume();
}

void PosixTerminal::Impl::Resume() {
  if (!InForeground()) return;  // a later SIGCONT brings us back
  if (away) {
    // The modes may have been changed while the shell had the terminal.
    if (raw && ::tcgetattr(STDIN_FILENO, &saved) != 0) raw = false;
    away = false;
  }
  if (raw) EnterRaw();
  if (cursor_hidden) Write(kHideCursor);
  QuerySize();
  ArmEmergency();
  front.known = false;
  if (output_tty && have_latest) Draw();
}

void PosixTerminal::Impl::ReadInput() {
  char buffer[kScriptChunk];
  const std::size_t wanted = source == KeySource::kScript ? kScriptChunk : kTerminalChunk;
  ssize_t got;
  do {
    got = ::read(STDIN_FILENO, buffer, wanted);
  } while (got < 0 && errno == EINTR);
  if (got > 0) {
    decoder.Feed(std::string_view(buffer, static_cast<std::size_t>(got)));
  } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
    input_ended = true;  // end of the script, or the terminal hung up
    decoder.Expire();
  }
}

// Reads standard input until a key is decoded, the input ends or, when
// waiting, a terminating signal has come. A poll of the terminal (`block`
// false) takes only what has arrived, but gives a key begun the escape wait
// to be finished; a script's bytes are always waited for.
void PosixTerminal::Impl::FillKeys(bool block) {
  std::optional<Clock::time_point> deadline;
  while (!decoder.HasKey() && !input_ended) {
    const bool script = source == KeySource::kScript;
    if ((block || script) && PendingTerminatingSignal() != 0) return;
    int timeout_ms = block || script ? -1 : 0;
    if (away) {
      if (!block) return;
    } else if (!script && decoder.Partial()) {
      if (!deadline) deadline = Clock::now() + kEscapeWait;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      timeout_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    switch (WaitForInput(away ? -1 : STDIN_FILENO, timeout_ms)) {
      case Readiness::kInput:
        ReadInput();
        deadline.reset();
        break;
      case Readiness::kWoken:
        HandleSignals();
        break;
      case Readiness::kTimeout:
        if (!decoder.Partial()) return;
        decoder.Expire();
        break;
    }
  }
}

std::string PosixTerminal::Impl::Poll() {
  HandleSignals();
  if (source == KeySource::kNone || finished) return "";
  if (!decoder.HasKey()) FillKeys(false);
  return decoder.Take();
}

std::string PosixTerminal::Impl::Wait() {
  HandleSignals();
  if (source == KeySource::kNone || finished) return "";
  FillKeys(true);
  if (PendingTerminatingSignal() != 0) return "";
  return decoder.Take();
}

PosixTerminal::PosixTerminal(const TerminalOptions& options)
    : impl_(std::make_unique<Impl>(options)) {}

PosixTerminal::~PosixTerminal() { impl_->Abandon(); }

void PosixTerminal::Start() { impl_->Start(); }

void PosixTerminal::Finish(const ScreenCells& cells) { impl_->Finish(cells); }

void PosixTerminal::Bell() { impl_->bell = true; }

void PosixTerminal::Invalidate() { impl_->front.known = false; }

void PosixTerminal::Present(const ScreenCells& cells, bool now) { impl_->Present(cells, now); }

std::string PosixTerminal::Poll() { return impl_->Poll(); }

std::string PosixTerminal::Wait() { return impl_->Wait(); }

int PosixTerminal::Pending() const { return PendingTerminatingSignal(); }

std::string PosixTerminal::Name(int signal_number) const {
  switch (signal_number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return "signal " + std::to_string(signal_number);
  }
}

}  // namespace tamrix
