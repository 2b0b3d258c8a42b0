#include "platform/posix/terminal.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/ansi_renderer.h"
#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/posix/io.h"
#include "platform/posix/signals.h"

namespace tamrix {
namespace {

using Clock = std::chrono::steady_clock;

// How long a read that ends inside a possible key waits for the rest.
constexpr std::chrono::milliseconds kEscapeWait{50};
// The shortest time between two frames that are not wanted at once.
constexpr std::chrono::milliseconds kFrameInterval{33};
// How often a wait looks whether a run that is away is in the foreground
// again, when the terminal cannot stop it in the background.
constexpr int kAwayLookMs = 250;
constexpr std::chrono::milliseconds kAwayLook{kAwayLookMs};
// Bytes taken from standard input by one read.
constexpr std::size_t kTerminalChunk = 256;
constexpr std::size_t kScriptChunk = 4096;

constexpr const char* kUnwrittenScreen = "final screen not written: ";
constexpr const char* kClippedNotice =
    "the screen needs 80 columns and 25 rows; only part was shown";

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

// How the terminal is handed back: for good, at the end of the run or when
// it is abandoned (keys typed and not read are discarded, so that they never
// reach the shell, and the signal handlers go), or for a while, at a stop
// (the keys wait for the run's return, and Resume takes the terminal again).
enum class Handback { kForGood, kForAWhile };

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
  // How the screen reaches standard output: drawn on an ANSI terminal during
  // the run; or only at the end, as text, on a dumb terminal or on anything
  // that is not a terminal (always in UTF-8 there).
  enum class Output { kScreen, kText, kDump };

  explicit Impl(const TerminalOptions& options) : options(options) {}

  void Start();
  TerminalEnd Finish(const ScreenCells& cells);
  void Abandon();
  void Present(const ScreenCells& cells, bool now);
  std::string Poll();
  std::string Wait();

  void QuerySize();
  void EnterRaw();
  void ArmEmergency();
  void Render(const ScreenCells& cells, std::string& out);
  void Draw();
  void Write(std::string_view bytes);
  void WriteText(std::string_view text, TerminalEnd& end);
  void HandleSignals();
  void Restore(Handback handback);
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
  int terminal_fd = -1;  // the terminal whose foreground the run needs; -1: none
  KeySource source = KeySource::kNone;
  Output output = Output::kDump;

  // Display.
  TerminalShape shape;
  FrontScreen front;
  ScreenCells latest{};  // the cells last drawn, drawn again after a resize or a stop
  bool have_latest = false;
  bool bell = false;
  bool drawn_once = false;
  bool clipped = false;  // a frame was drawn on a terminal smaller than the screen
  Clock::time_point last_frame{};
  bool output_broken = false;
  bool cursor_hidden = false;  // the run hides the cursor (shown again while away)
  // The terminal is not the run's: stopped, sent to the background or
  // started there. Nothing is drawn, read or set on it until the process is
  // in the foreground again.
  bool away = false;
  Clock::time_point last_look{};  // when, away, the foreground was last looked for

  // Keyboard.
  termios saved{};
  bool raw = false;  // the run keeps the terminal in raw mode (left while away)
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
  if (!output_tty) {
    output = Output::kDump;
  } else if (EnvironmentValue("TERM") == "dumb") {
    output = Output::kText;
  } else {
    output = Output::kScreen;
  }
  shape.utf8 = LocaleIsUtf8(EnvironmentValue("LC_ALL"), EnvironmentValue("LC_CTYPE"),
                            EnvironmentValue("LANG"));
  QuerySize();
  const bool interactive = input_tty || output_tty;
  InstallSignalHandlers(interactive);
  if (!interactive) return;
  terminal_fd = input_tty ? STDIN_FILENO : STDOUT_FILENO;
  raw = input_tty;
  cursor_hidden = output == Output::kScreen;
  // Taken as after a stop: started in the background, the run is stopped by
  // the terminal until it is brought to the foreground.
  away = true;
  Resume();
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
}

void PosixTerminal::Impl::ArmEmergency() {
  if (away) return;  // the terminal is already handed back
  const std::string leave = cursor_hidden ? LeaveSequence(shape.rows) : std::string();
  SetEmergencyRestore(raw ? &saved : nullptr, leave);
}

TerminalEnd PosixTerminal::Impl::Finish(const ScreenCells& cells) {
  TerminalEnd end;
  if (finished) return end;
  if (!started) Start();
  finished = true;
  if (output == Output::kDump) {
    WriteText(ScreenDump(cells), end);
  } else if (away) {
    // In the background the terminal is the shell's: nothing goes to it.
  } else if (output == Output::kText) {
    WriteText(ScreenText(cells, shape.utf8), end);
  } else {
    if (TakeSignalNotes().resized) {
      QuerySize();
      front.known = false;
    }
    std::string out = bell ? "\a" : "";
    Render(cells, out);
    out += LeaveSequence(shape.rows);
    Write(out);
  }
  cursor_hidden = false;  // shown by the frame's last bytes
  Restore(Handback::kForGood);
  if (clipped) end.notices.push_back(kClippedNotice);
  return end;
}

void PosixTerminal::Impl::Abandon() {
  if (!started || finished) return;
  finished = true;
  Restore(Handback::kForGood);
}

// The cursor shown below the screen and the modes as they were found, unless
// the terminal is away (the shell's already); nothing left for a crash to
// put back.
void PosixTerminal::Impl::Restore(Handback handback) {
  const bool for_good = handback == Handback::kForGood;
  if (!away) {
    if (cursor_hidden) Write(LeaveSequence(shape.rows));
    if (raw) SetModes(saved, for_good ? TCSAFLUSH : TCSANOW, true);
  }
  ClearEmergencyRestore();
  if (for_good) {
    cursor_hidden = false;
    raw = false;
    RemoveSignalHandlers();
  } else {
    away = true;  // the cursor and raw mode are taken again at Resume
  }
}

void PosixTerminal::Impl::Write(std::string_view bytes) {
  if (output_broken || bytes.empty()) return;
  if (WriteAll(STDOUT_FILENO, bytes) != 0) output_broken = true;
}

void PosixTerminal::Impl::WriteText(std::string_view text, TerminalEnd& end) {
  const int error = WriteAll(STDOUT_FILENO, text);
  if (error != 0 && error != EPIPE)
    end.output_error = std::string(kUnwrittenScreen) + std::strerror(error);
}

void PosixTerminal::Impl::Present(const ScreenCells& cells, bool now) {
  HandleSignals();
  if (output != Output::kScreen || away || finished) return;
  if (!now && drawn_once && Clock::now() - last_frame < kFrameInterval) return;
  latest = cells;
  have_latest = true;
  Draw();
}

void PosixTerminal::Impl::Render(const ScreenCells& cells, std::string& out) {
  RenderFrame(cells, shape, front, out);
  if (shape.rows < kScreenRows || shape.columns < kScreenColumns) clipped = true;
}

void PosixTerminal::Impl::Draw() {
  std::string out = bell ? "\a" : "";
  bell = false;
  Render(latest, out);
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
  } else if (away) {
    // Brought back by a shell that sent no SIGCONT (the job was running in
    // the background): seen at the next look.
    if (Clock::now() - last_look >= kAwayLook) Resume();
  } else if (notes.resized && output == Output::kScreen && have_latest) {
    Draw();
  }
}

bool PosixTerminal::Impl::InForeground() const {
  // A terminal that is not the controlling one has no foreground to lose.
  const pid_t group = ::tcgetpgrp(terminal_fd);
  return group < 0 || group == ::getpgrp();
}

void PosixTerminal::Impl::Suspend() {
  if (!away) Restore(Handback::kForAWhile);
  StopProcess();
  TakeSignalNotes();  // the SIGCONT that woke us
  Resume();
}

// After a continue, or at a look while away: the terminal is taken (again)
// once the process is in the foreground. In the background the terminal
// stops the process until a shell brings it back; where it cannot (SIGTTOU
// ignored, an orphaned process group) the run stays away and looks again.
void PosixTerminal::Impl::Resume() {
  if (terminal_fd < 0) return;
  last_look = Clock::now();
  if (!InForeground()) {
    if (!away) {
      // Stopped and sent to the background by another hand (SIGSTOP, bg):
      // the terminal is the shell's now.
      away = true;
      ClearEmergencyRestore();
    }
    AwaitForeground(terminal_fd);
    last_look = Clock::now();
    if (!InForeground()) return;
  }
  if (away) {
    // The modes may have been changed while the shell had the terminal.
    if (raw && ::tcgetattr(STDIN_FILENO, &saved) != 0) raw = false;
    away = false;
  }
  if (raw) EnterRaw();
  if (cursor_hidden) Write(kHideCursor);
  QuerySize();
  ArmEmergency();
  if (!drawn_once) return;  // the first frame goes over the screen as it is
  front.known = false;
  if (output == Output::kScreen && have_latest) Draw();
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
    if (away && !script) {
      // The terminal is not read until it is the run's again; a wait looks
      // for the foreground now and then.
      if (!block) return;
      WaitForInput(-1, kAwayLookMs);
      HandleSignals();
      continue;
    }
    int timeout_ms = block || script ? -1 : 0;
    if (!script && decoder.Partial()) {
      if (!deadline) deadline = Clock::now() + kEscapeWait;
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      timeout_ms = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    switch (WaitForInput(STDIN_FILENO, timeout_ms)) {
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

TerminalEnd PosixTerminal::Finish(const ScreenCells& cells) { return impl_->Finish(cells); }

void PosixTerminal::Bell() { impl_->bell = true; }

void PosixTerminal::Invalidate() { impl_->front.known = false; }

void PosixTerminal::Present(const ScreenCells& cells, bool now) { impl_->Present(cells, now); }

std::string PosixTerminal::Poll() { return impl_->Poll(); }

std::string PosixTerminal::Wait() { return impl_->Wait(); }

int PosixTerminal::Pending() const { return PendingTerminatingSignal(); }

std::string PosixTerminal::Name(int signal_number) const { return SignalName(signal_number); }

}  // namespace tamrix
