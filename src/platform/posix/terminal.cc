#include "platform/posix/terminal.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/ansi_renderer.h"
#include "platform/cp437.h"
#include "platform/input_look.h"
#include "platform/key_decoder.h"
#include "platform/link_pace.h"
#include "platform/posix/files.h"
#include "platform/posix/io.h"
#include "platform/posix/signals.h"

namespace tamrix {
namespace {

// How long a read that ends inside a possible key waits for the rest.
constexpr std::uint64_t kEscapeWaitMicros = 50'000;
// How often a wait looks whether a run that is away is in the foreground
// again, when the terminal cannot stop it in the background.
constexpr int kAwayLookMs = 250;
constexpr std::uint64_t kAwayLookMicros = kAwayLookMs * 1'000;
// Bytes taken from standard input by one read.
constexpr std::size_t kTerminalChunk = 256;
constexpr std::size_t kScriptChunk = 4096;

// tcsetattr at once, retried on EINTR; with `discard_input` the keys typed
// and not read are thrown away after it. The modes never wait for the output
// to drain, which a terminal that does not read would make last for ever.
// With `quietly` SIGTTOU is held back, so that handing the terminal back from
// the background does not stop the process.
void SetModes(const PosixCalls& calls, const termios& modes, bool discard_input, bool quietly) {
  sigset_t ttou;
  sigset_t old_mask;
  if (quietly) {
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    calls.sigprocmask(SIG_BLOCK, &ttou, &old_mask);
  }
  while (calls.tcsetattr(STDIN_FILENO, TCSANOW, &modes) != 0 && errno == EINTR) {
  }
  while (discard_input && calls.tcflush(STDIN_FILENO, TCIFLUSH) != 0 && errno == EINTR) {
  }
  if (quietly) calls.sigprocmask(SIG_SETMASK, &old_mask, nullptr);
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

// kFailed: the poll itself failed (not for a signal), and would again.
enum class Readiness { kInput, kWoken, kTimeout, kFailed };

// How the terminal is handed back: for good, at the end of the run or when
// it is abandoned (keys typed and not read are discarded, so that they never
// reach the shell, and the signal handlers go), or for a while, at a stop
// (the keys wait for the run's return, and Resume takes the terminal again).
enum class Handback { kForGood, kForAWhile };

// Waits up to `timeout_ms` (-1: without end) for `fd` (none when -1) to
// have input or for a signal to be noted.
Readiness WaitForInput(const PosixCalls& calls, int fd, int timeout_ms) {
  pollfd fds[2];
  nfds_t count = 0;
  const int wake = SignalWakeDescriptor();
  if (wake >= 0) fds[count++] = {wake, POLLIN, 0};
  if (fd >= 0) fds[count++] = {fd, POLLIN, 0};
  const int ready = calls.poll(fds, count, timeout_ms);
  if (ready < 0) return errno == EINTR ? Readiness::kWoken : Readiness::kFailed;
  if (ready == 0) return Readiness::kTimeout;
  if (wake >= 0 && fds[0].revents != 0) return Readiness::kWoken;
  return Readiness::kInput;
}

}  // namespace

struct PosixParts final : HostTerminal::Impl, FrameWriter {
  enum class KeySource { kNone, kTerminal, kScript };
  // How the screen reaches standard output: drawn on an ANSI terminal during
  // the run; or only at the end, as text, on a dumb terminal or on anything
  // that is not a terminal (always in UTF-8 there).
  enum class Output { kScreen, kText, kDump };

  PosixParts(const TerminalOptions& options, const Clock* given, const Environment* env_given,
             PosixCalls calls_given)
      : options(options),
        clock(given != nullptr ? *given : steady),
        env(env_given != nullptr ? *env_given : process_env),
        calls(std::move(calls_given)),
        queue(clock, *this),
        look(clock) {}

  void Start() override;
  TerminalEnd Finish(const ScreenCells& cells) override;
  void Abandon() override;
  void Bell() override { bell = true; }
  void Invalidate() override;
  void Present(const ScreenCells& cells, bool now) override;
  std::string Poll() override;
  std::string Wait() override;

  void QuerySize();
  void EnterRaw();
  void ArmEmergency();
  void Render(const ScreenCells& cells, std::string& out);
  void Draw(bool whole);
  void Send();
  bool SendAll();
  void WaitForRoom(bool& emptied_wake);
  WriteSomeResult WriteSome(std::string_view bytes) override;
  void Write(std::string_view bytes);
  void Leave(bool discard_input);
  void CloseScreen();
  void WriteText(std::string_view text, TerminalEnd& end);
  void HandleSignals();
  void Restore(Handback handback);
  void Suspend();
  void TakeWhenForeground();
  bool InForeground() const;
  void FillKeys(bool block);
  void ReadInput();

  const TerminalOptions options;
  const SteadyClock steady;
  const Clock& clock;
  const PosixEnvironment process_env;
  const Environment& env;
  const PosixCalls calls;
  enum class Phase { kNew, kStarted, kFinished };
  Phase phase = Phase::kNew;
  bool input_tty = false;
  bool output_tty = false;
  int terminal_fd = -1;  // the terminal whose foreground the run needs; -1: none
  KeySource source = KeySource::kNone;
  Output output = Output::kDump;

  // Display.
  TerminalShape shape;
  FrontScreen front;
  // The cells last drawn, drawn again after a resize or a stop.
  std::optional<ScreenCells> latest;
  bool bell = false;
  bool clipped = false;  // a frame drawn left out a cell that showed something
  // A terminating signal ended a wait for the terminal to take the final
  // screen, which it therefore does not have whole.
  bool screen_cut = false;
  // Where frames go: the program's own non-blocking descriptor on the
  // terminal, or, when the terminal cannot be opened again, standard output
  // (asked for room before each write).
  int screen_fd = STDOUT_FILENO;
  bool OwnScreen() const { return screen_fd != STDOUT_FILENO; }
  // The frames on their way. Its error is that of the first write to the
  // terminal that failed (EIO once it hung up): after one, nothing more is
  // written to it, and the final screen is not there.
  FrameQueue queue;
  // In a wait for a key: a frame drawn then (after a resize or a return to
  // the foreground) goes out whole.
  bool waiting = false;
  bool cursor_hidden = false;  // the run hides the cursor (shown again while away)
  // The terminal is not the run's: stopped, sent to the background or
  // started there. Nothing is drawn, read or set on it until the process is
  // in the foreground again.
  bool away = false;
  std::uint64_t last_look = 0;  // when, away, the foreground was last looked for

  // Keyboard.
  termios saved{};
  bool raw = false;  // the run keeps the terminal in raw mode (left while away)
  KeyDecoder decoder;
  InputLook look;  // whether a poll asks the terminal
  bool input_ended = false;
};

void PosixParts::Start() {
  if (phase != Phase::kNew) return;
  phase = Phase::kStarted;
  input_tty = calls.isatty(STDIN_FILENO) == 1;
  output_tty = calls.isatty(STDOUT_FILENO) == 1;
  if (input_tty) {
    source = KeySource::kTerminal;
  } else if (options.keys_from_stdin) {
    source = KeySource::kScript;
  }
  if (!output_tty) {
    output = Output::kDump;
  } else if (env.Get("TERM") == "dumb") {
    output = Output::kText;
  } else {
    output = Output::kScreen;
  }
  shape.utf8 = LocaleIsUtf8(env.Get("LC_ALL"), env.Get("LC_CTYPE"), env.Get("LANG"));
  QuerySize();
  const bool interactive = input_tty || output_tty;
  InstallSignalHandlers(interactive, calls.emergency);
  if (!interactive) return;
  terminal_fd = input_tty ? STDIN_FILENO : STDOUT_FILENO;
  if (output == Output::kScreen) {
    const int own = OpenNonBlockingWriter(calls, STDOUT_FILENO);
    if (own >= 0) screen_fd = own;
  }
  raw = input_tty;
  cursor_hidden = output == Output::kScreen;
  // The terminal is not the run's until it is taken: at once in the
  // foreground; started in the background, once a shell brings the run there
  // (the terminal stops it until then).
  away = true;
  TakeWhenForeground();
}

void PosixParts::QuerySize() {
  unsigned short rows = 0;
  unsigned short columns = 0;
  if (output_tty && calls.window_size(STDOUT_FILENO, &rows, &columns) == 0 && rows > 0 &&
      columns > 0) {
    shape.rows = rows;
    shape.columns = columns;
  } else {
    shape.rows = kScreenRows;
    shape.columns = kScreenColumns;
  }
}

void PosixParts::EnterRaw() {
  SetModes(calls, RawModes(saved), false, false);  // typed-ahead keys stay
}

void PosixParts::ArmEmergency() {
  if (away) return;  // the terminal is already handed back
  const std::string leave = cursor_hidden ? LeaveSequence(shape.rows) : std::string();
  SetEmergencyRestore(raw ? &saved : nullptr, screen_fd, leave);
}

TerminalEnd PosixParts::Finish(const ScreenCells& cells) {
  TerminalEnd end;
  if (phase == Phase::kFinished) return end;
  if (phase == Phase::kNew) Start();
  phase = Phase::kFinished;
  screen_cut = false;  // the final screen's own wait tells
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
    if (bell) queue.Unsent() += '\a';
    Render(cells, queue.Unsent());
    cursor_hidden = true;  // the leave sequence follows the frame
  }
  Restore(Handback::kForGood);
  if (queue.Error() != 0) {
    end.Unwritten(std::strerror(queue.Error()));
  } else if (screen_cut) {
    end.Cut(PendingTerminatingSignal());
  }
  if (clipped) end.notices.push_back(kClippedNotice);
  return end;
}

void PosixParts::Abandon() {
  if (phase != Phase::kStarted) return;
  phase = Phase::kFinished;
  Restore(Handback::kForGood);
}

// The cursor shown below the screen and the modes as they were found,
// unless the terminal is away (the shell's already); nothing left for a
// crash to put back.
void PosixParts::Restore(Handback handback) {
  const bool for_good = handback == Handback::kForGood;
  if (!away) {
    if (cursor_hidden) Leave(for_good);
    if (raw) SetModes(calls, saved, for_good, true);
  }
  ClearEmergencyRestore();
  if (for_good) {
    cursor_hidden = false;
    raw = false;
    CloseScreen();
    RemoveSignalHandlers();
  } else {
    away = true;  // the cursor and raw mode are taken again at Resume
  }
}

// Offers the terminal what it has not taken, without waiting.
void PosixParts::Send() { queue.Send(); }

WriteSomeResult PosixParts::WriteSome(std::string_view bytes) {
  return tamrix::WriteSome(calls, screen_fd, bytes, !OwnScreen());
}

// Waits until the terminal has room or a signal is noted. The wake pipe is
// emptied for a signal the wait does not end for (a resize, say), and
// `emptied_wake` says so.
void PosixParts::WaitForRoom(bool& emptied_wake) {
  pollfd fds[2] = {{screen_fd, POLLOUT, 0}, {SignalWakeDescriptor(), POLLIN, 0}};
  const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
  if (calls.poll(fds, count, -1) > 0 && count == 2 && fds[1].revents != 0) {
    EmptySignalWake();
    emptied_wake = true;
  }
}

// Sends what the terminal has not taken, waiting for it as long as it
// takes, unless a terminating signal came: then the wait ends, what is left
// stays in the queue, and the result is false. A failed write ends the
// writing for good.
bool PosixParts::SendAll() {
  bool emptied_wake = false;
  bool all = true;
  while (!queue.Empty() && queue.Error() == 0) {
    if (PendingTerminatingSignal() != 0) {
      all = false;
      break;
    }
    const WriteSomeResult sent = queue.SendOnce();
    if (sent.error == 0 && sent.written == 0) WaitForRoom(emptied_wake);
  }
  if (emptied_wake) RenewSignalWake();  // the notes are still to be taken
  return all;
}

// Sends `bytes` after the rest of the last frame, all of it.
void PosixParts::Write(std::string_view bytes) {
  queue.Unsent() += bytes;
  SendAll();
}

// Sends what waits and then hands the cursor back: colours reset, the
// cursor shown on row 25. When a terminating signal ends the wait for the
// terminal, the modes go back at once (with the keys not read discarded
// when `discard_input`), the rest of the frame is left out, and the
// character or sequence that the terminal has half of is finished and the
// cursor handed back, as far as the terminal takes the bytes at once.
void PosixParts::Leave(bool discard_input) {
  const std::string leave = LeaveSequence(shape.rows);
  queue.Unsent() += leave;
  if (SendAll()) return;
  screen_cut = true;
  if (raw) SetModes(calls, saved, discard_input, true);
  queue.Unsent().resize(queue.RestOfUnit());
  queue.Unsent() += leave;
  Send();
  queue.Clear();
}

void PosixParts::CloseScreen() {
  if (OwnScreen()) calls.close(screen_fd);
  screen_fd = STDOUT_FILENO;
}

void PosixParts::WriteText(std::string_view text, TerminalEnd& end) {
  const int error = WriteAll(calls, STDOUT_FILENO, text);
  if (error != 0 && error != EPIPE) end.Unwritten(std::strerror(error));
}

void PosixParts::Present(const ScreenCells& cells, bool now) {
  HandleSignals();
  if (output != Output::kScreen || away || phase == Phase::kFinished || queue.Error() != 0) {
    return;
  }
  if (!now && !queue.MayDraw()) return;
  latest = cells;
  Draw(now);
}

void PosixParts::Render(const ScreenCells& cells, std::string& out) {
  RenderFrame(cells, shape, front, out);
  if (!clipped) clipped = LostCells(cells, shape);
}

// Draws the latest cells as a difference from the screen the terminal has
// once it has taken all that was sent. Unless `whole`, the frame is only
// offered: when the terminal has not taken the last one yet it is left out
// (the screen it has stays the base of the next difference), and what the
// terminal does not take of it waits in the queue.
void PosixParts::Draw(bool whole) {
  if (!whole && !queue.CaughtUp()) return;
  if (bell) queue.Unsent() += '\a';
  bell = false;
  Render(*latest, queue.Unsent());
  if (whole) {
    SendAll();
  } else {
    Send();
  }
  queue.Drew();
}

void PosixParts::HandleSignals() {
  if (phase != Phase::kStarted) return;
  const SignalNotes notes = TakeSignalNotes();
  if (notes.resized) {
    QuerySize();
    front.known = false;
    ArmEmergency();
  }
  if (notes.stop) {
    Suspend();
  } else if (notes.resumed) {
    TakeWhenForeground();
  } else if (away) {
    // Brought back by a shell that sent no SIGCONT (the job was running in
    // the background): seen at the next look.
    if (clock.NowMicros() - last_look >= kAwayLookMicros) TakeWhenForeground();
  } else if (notes.resized && output == Output::kScreen && latest) {
    Draw(waiting);
  }
}

bool PosixParts::InForeground() const {
  // A terminal that is not the controlling one has no foreground to lose.
  const pid_t group = calls.tcgetpgrp(terminal_fd);
  return group < 0 || group == calls.getpgrp();
}

void PosixParts::Suspend() {
  if (!away) Restore(Handback::kForAWhile);
  StopProcess();
  TakeSignalNotes();  // the SIGCONT that woke us
  TakeWhenForeground();
}

// At the start, after a continue, or at a look while away: the terminal is
// taken (again) once the process is in the foreground. In the background the terminal
// stops the process until a shell brings it back; where it cannot (SIGTTOU
// ignored, an orphaned process group) the run stays away and looks again.
void PosixParts::TakeWhenForeground() {
  if (terminal_fd < 0) return;
  last_look = clock.NowMicros();
  if (!InForeground()) {
    if (!away) {
      // Stopped and sent to the background by another hand (SIGSTOP, bg):
      // the terminal is the shell's now.
      away = true;
      ClearEmergencyRestore();
    }
    AwaitForeground(terminal_fd);
    last_look = clock.NowMicros();
    if (!InForeground()) return;
  }
  if (away) {
    // The modes may have been changed while the shell had the terminal.
    if (raw && calls.tcgetattr(STDIN_FILENO, &saved) != 0) raw = false;
    away = false;
  }
  if (raw) EnterRaw();
  if (cursor_hidden) Write(kHideCursor);
  QuerySize();
  ArmEmergency();
  if (!queue.DrawnOnce()) return;  // the first frame goes over the screen as it is
  front.known = false;
  if (output == Output::kScreen && latest) Draw(waiting);
}

void PosixParts::ReadInput() {
  char buffer[kScriptChunk];
  const std::size_t wanted = source == KeySource::kScript ? kScriptChunk : kTerminalChunk;
  ssize_t got;
  do {
    got = calls.read(STDIN_FILENO, buffer, wanted);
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
void PosixParts::FillKeys(bool block) {
  std::optional<std::uint64_t> deadline;
  while (!decoder.HasKey() && !input_ended) {
    const bool script = source == KeySource::kScript;
    if ((block || script) && PendingTerminatingSignal() != 0) return;
    if (away && !script) {
      // The terminal is not read until it is the run's again; a wait looks
      // for the foreground now and then.
      if (!block) return;
      WaitForInput(calls, -1, kAwayLookMs);
      HandleSignals();
      continue;
    }
    int timeout_ms = block || script ? -1 : 0;
    if (!script && decoder.Partial()) {
      const std::uint64_t at = clock.NowMicros();
      if (!deadline) deadline = at + kEscapeWaitMicros;
      const std::uint64_t left = *deadline > at ? *deadline - at : 0;
      timeout_ms = static_cast<int>((left + 999) / 1000);
    }
    switch (WaitForInput(calls, STDIN_FILENO, timeout_ms)) {
      case Readiness::kInput:
        if (!script) look.Looked(true);
        ReadInput();
        deadline.reset();
        break;
      case Readiness::kWoken:
        HandleSignals();
        break;
      case Readiness::kTimeout:
        look.Looked(false);
        if (!decoder.Partial()) return;
        decoder.Expire();
        break;
      case Readiness::kFailed:
        // Input that cannot be waited for gives no more keys, as input that
        // ended; a key begun is taken as it stands.
        input_ended = true;
        decoder.Expire();
        break;
    }
  }
}

std::string PosixParts::Poll() {
  HandleSignals();
  if (source == KeySource::kNone || phase == Phase::kFinished) return "";
  if (!decoder.HasKey() && (source == KeySource::kScript || look.Due())) FillKeys(false);
  return decoder.Take();
}

std::string PosixParts::Wait() {
  HandleSignals();
  if (source == KeySource::kNone || phase == Phase::kFinished) return "";
  waiting = true;
  FillKeys(true);
  waiting = false;
  if (PendingTerminatingSignal() != 0) return "";
  return decoder.Take();
}

HostTerminal::HostTerminal(const TerminalOptions& options)
    : impl_(std::make_unique<PosixParts>(options, nullptr, nullptr, RealPosixCalls())) {}

HostTerminal::HostTerminal(const TerminalOptions& options, const Clock& clock)
    : impl_(std::make_unique<PosixParts>(options, &clock, nullptr, RealPosixCalls())) {}

HostTerminal PosixTerminalWith(const TerminalOptions& options, const Clock& clock,
                               const Environment& env, PosixCalls calls) {
  return HostTerminal(std::make_unique<PosixParts>(options, &clock, &env, std::move(calls)));
}

void PosixParts::Invalidate() { front.known = false; }

}  // namespace tamrix
