#include "platform/posix/terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/posix/calls.h"
#include "platform/posix/files.h"
#include "platform/posix/io.h"
#include "platform/posix/signals.h"
#include "terminal/ansi_renderer.h"
#include "terminal/cp437.h"
#include "terminal/frame_queue.h"
#include "terminal/input_query_pacer.h"
#include "terminal/key_decoder.h"

namespace tamrix {
namespace {

const PosixEnvironment kProcessEnvironment;

// How long a read that ends inside a possible key waits for the rest.
constexpr std::uint64_t kEscapeWaitMicros = 50'000;
// How often a wait looks whether a run that is away is in the foreground
// again, when the terminal cannot stop it in the background.
constexpr int kAwayLookMs = 250;
constexpr std::uint64_t kAwayLookMicros = kAwayLookMs * 1'000;
// Bytes taken from standard input by one read.
constexpr std::size_t kTerminalChunk = 256;
constexpr std::size_t kScriptChunk = 4096;
// How long the last bytes wait, once a signal ended the run, for a terminal
// that takes none.
constexpr int kLastWaitMs = 1'000;

// tcsetattr at once, retried on EINTR; with `discard_input` the keys typed
// and not read are thrown away after it. The modes never wait for the output
// to drain, which a terminal that does not read would make last for ever.
// With `quietly` SIGTTOU is held back, so that handing the terminal back from
// the background does not stop the process.
void SetModes(const termios& modes, bool discard_input, bool quietly) {
  sigset_t ttou;
  sigset_t old_mask;
  if (quietly) {
    sigemptyset(&ttou);
    sigaddset(&ttou, SIGTTOU);
    posix_calls.sigprocmask(SIG_BLOCK, &ttou, &old_mask);
  }
  RetryOnEintr([&] { return posix_calls.tcsetattr(STDIN_FILENO, TCSANOW, &modes); });
  if (discard_input) RetryOnEintr([] { return posix_calls.tcflush(STDIN_FILENO, TCIFLUSH); });
  if (quietly) posix_calls.sigprocmask(SIG_SETMASK, &old_mask, nullptr);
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
// reach the shell, and the signal handlers go), or until resumed, at a stop
// (the keys wait for the run's return, when the terminal is taken again).
enum class Handback { kForGood, kUntilResumed };

// What reads the keys: a poll takes only what has arrived; a wait waits for
// a key.
enum class KeyRead { kPoll, kWait };

// A frame drawn in a wait for a key goes out whole; in a poll it is only
// offered.
constexpr Presentation FrameFor(KeyRead read) {
  return read == KeyRead::kWait ? Presentation::kNow : Presentation::kMaySkip;
}

// How the screen reaches standard output: drawn on an ANSI terminal during
// the run; or only at the end, as text, on a dumb terminal or on anything
// that is not a terminal (always in UTF-8 there).
enum class Output { kScreen, kText, kDump };

// The most a write to a descriptor in blocking mode is given once it has
// room: a terminal reports room only while little waits in its queue.
constexpr std::size_t kBlockingPiece = 256;

// Writes what `fd` takes of `data` at once, EINTR retried. A descriptor in
// blocking mode (`blocking`) is first asked whether it has room (poll, no
// wait) and given at most a few hundred bytes, which a terminal with room
// takes without waiting.
WriteSomeResult WriteSomeTo(int fd, std::string_view data, bool blocking) {
  WriteSomeResult result;
  std::size_t size = data.size();
  if (blocking) {
    size = std::min(size, kBlockingPiece);
    pollfd out{fd, POLLOUT, 0};
    if (RetryOnEintr([&] { return posix_calls.poll(&out, 1, 0); }) <= 0) return result;
    // A hang-up or an error shows in the write.
  }
  const ssize_t written = RetryOnEintr([&] { return posix_calls.write(fd, data.data(), size); });
  if (written > 0) {
    result.written = static_cast<std::size_t>(written);
  } else if (written == 0) {
    result.error = EIO;
  } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
    result.error = errno;
  }
  return result;
}

// A descriptor of the program's own for writing to the terminal that `fd`
// is on, in non-blocking mode: a new open of the same device, so that the
// descriptors shared with the shell keep their flags. -1 when the device
// cannot be opened again.
int OpenNonBlockingWriter(int fd) {
  struct stat status {};
  if (posix_calls.fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) return -1;
  // The terminal's name, or, where it has none that can be found, the
  // descriptor's entry under /proc, which opens the device afresh too.
  std::string paths[2];
  if (const char* name = posix_calls.ttyname(fd)) paths[0] = name;
  paths[1] = "/proc/self/fd/" + std::to_string(fd);
  for (const std::string& path : paths) {
    if (path.empty()) continue;
    const int own = RetryOnEintr([&] {
      return posix_calls.open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    });
    if (own < 0) continue;
    struct stat found {};
    if (posix_calls.fstat(own, &found) == 0 && S_ISCHR(found.st_mode) &&
        found.st_rdev == status.st_rdev) {
      return own;
    }
    posix_calls.close(own);
  }
  return -1;
}

// Waits up to `timeout_ms` (-1: without end) for `fd` (none when -1) to
// have input or for a signal to be noted.
Readiness WaitForInput(int fd, int timeout_ms) {
  pollfd fds[2];
  nfds_t count = 0;
  const int wake = SignalWakeDescriptor();
  if (wake >= 0) fds[count++] = {wake, POLLIN, 0};
  if (fd >= 0) fds[count++] = {fd, POLLIN, 0};
  const int ready = posix_calls.poll(fds, count, timeout_ms);
  if (ready < 0) return errno == EINTR ? Readiness::kWoken : Readiness::kFailed;
  if (ready == 0) return Readiness::kTimeout;
  if (wake >= 0 && fds[0].revents != 0) return Readiness::kWoken;
  return Readiness::kInput;
}

}  // namespace

// The terminal's state: the frames on their way, the key source, job control
// (away, back, the screen drawn anew) and the restore of the modes and the
// cursor.
struct HostTerminal::Host final : FrameWriter {
  Host(const TerminalOptions& options, const Clock& clock, const Environment& env)
      : options(options), clock(clock), env(env), queue(clock, *this) {}

  void Start();
  TerminalEnd Finish(const CellGrid& cells);
  // Frames not wanted at once go only to a screen the run has (not away).
  bool Shown() const { return output == Output::kScreen && !away; }

  // The presenter: the frames on their way to the terminal, the screen it
  // has, and the pace of frames.
  bool OwnScreen() const { return screen_fd != STDOUT_FILENO; }
  void QuerySize();
  void Render(const CellGrid& cells);
  void Draw(Presentation presentation);
  bool SendAll(bool last = false);
  bool WaitForRoom(bool& emptied_wake, int timeout_ms);
  WriteSomeResult WriteSome(std::string_view bytes) override {
    return WriteSomeTo(screen_fd, bytes, !OwnScreen());
  }

  // The restore.
  void ArmEmergency();
  bool Leave(bool discard_input);
  bool Restore(Handback handback);
  void WriteText(std::string_view text, TerminalEnd& end);
  // Job control.
  void HandleSignals(KeyRead read = KeyRead::kPoll);
  void Suspend(KeyRead read);
  void TakeWhenForeground(KeyRead read);
  bool InForeground() const;
  // The key source.
  void FillKeys(KeyRead read);
  void ReadInput();

  const TerminalOptions options;
  const Clock& clock;
  const Environment& env;

  // The presenter.
  Output output = Output::kDump;
  TerminalShape shape;
  FrontScreen front;
  // The cells last drawn, drawn again after a resize or a stop.
  std::optional<CellGrid> latest;
  bool bell = false;
  bool clipped = false;  // a frame drawn left out a cell that showed something
  // Where frames go: the program's own non-blocking descriptor on the
  // terminal, or, when the terminal cannot be opened again, standard output
  // (asked for room before each write).
  int screen_fd = STDOUT_FILENO;
  // The frames on their way. Its error is that of the first write to the
  // terminal that failed (EIO once it hung up): after one, nothing more is
  // written to it, and the final screen is not there.
  FrameQueue queue;

  // The restore: what the run changed on the terminal, put back at the end
  // and while away.
  bool cursor_hidden = false;  // the run hides the cursor (shown again while away)
  termios saved{};
  bool raw = false;  // the run keeps the terminal in raw mode (left while away)

  // Job control. The terminal whose foreground the run needs (-1: none).
  int terminal_fd = -1;
  // The terminal is not the run's: stopped, sent to the background or
  // started there. Nothing is drawn, read or set on it until the process is
  // in the foreground again.
  bool away = false;
  std::uint64_t last_look = 0;  // when, away, the foreground was last looked for

  // The key source.
  KeySource keys;
  InputQueryPacer input_pacer{clock};  // whether a poll asks the terminal
};

void HostTerminal::Host::QuerySize() {
  unsigned short rows = 0;
  unsigned short columns = 0;
  const bool told = output != Output::kDump &&
                    posix_calls.window_size(STDOUT_FILENO, &rows, &columns) == 0 && rows > 0 &&
                    columns > 0;
  shape.rows = told ? rows : kScreenRows;
  shape.columns = told ? columns : kScreenColumns;
}

void HostTerminal::Host::Render(const CellGrid& cells) {
  if (bell) queue.Unsent() += '\a';
  bell = false;
  RenderFrame(cells, shape, front, queue.Unsent());
  if (!clipped) clipped = LostCells(cells, shape);
}

// Draws the latest cells as a difference from the screen the terminal has
// once it has taken all that was sent. With kNow it goes out whole; with
// kMaySkip it is only offered: when the terminal has not taken the last one
// yet it is left out (the screen it has stays the base of the next
// difference), and what the terminal does not take of it waits in the queue.
void HostTerminal::Host::Draw(Presentation presentation) {
  const bool whole = presentation == Presentation::kNow;
  if (output != Output::kScreen || !latest || (!whole && !queue.CaughtUp())) return;
  Render(*latest);
  if (whole) {
    SendAll();
  } else {
    queue.Send();
  }
  queue.Drew();
}

// Waits until the terminal has room or a signal is noted, for at most
// `timeout_ms` (-1: without end); false when that time passed without room.
// The wake pipe is emptied for a signal the wait does not end for (a
// resize, say), and `emptied_wake` says so.
bool HostTerminal::Host::WaitForRoom(bool& emptied_wake, int timeout_ms) {
  pollfd fds[2] = {{screen_fd, POLLOUT, 0}, {SignalWakeDescriptor(), POLLIN, 0}};
  const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
  const int ready = posix_calls.poll(fds, count, timeout_ms);
  if (ready > 0 && count == 2 && fds[1].revents != 0) {
    EmptySignalWake();
    emptied_wake = true;
  }
  return ready != 0;
}

// Sends what the terminal has not taken, waiting for it as long as it
// takes, unless a terminating signal came: then the wait ends, what is left
// stays in the queue, and the result is false. For the last bytes
// (`last`) the signal that ended the run does not end the wait: a further
// one does, or kLastWaitMs in which the terminal takes no byte. A failed
// write ends the writing for good.
bool HostTerminal::Host::SendAll(bool last) {
  bool emptied_wake = false;
  bool all = true;
  while (!queue.Empty() && queue.Error() == 0) {
    const bool signalled = PendingHostSignal() != 0;
    if (signalled && (!last || SignalCameAgain())) {
      all = false;
      break;
    }
    const WriteSomeResult sent = queue.Send();
    if (sent.error == 0 && sent.written == 0 &&
        !WaitForRoom(emptied_wake, signalled ? kLastWaitMs : -1)) {
      all = false;
      break;
    }
  }
  if (emptied_wake) RenewSignalWake();  // the notes are still to be taken
  return all;
}

void HostTerminal::Host::Start() {
  const bool input_tty = posix_calls.isatty(STDIN_FILENO) == 1;
  const bool output_tty = posix_calls.isatty(STDOUT_FILENO) == 1;
  keys = KeySource(input_tty, options.keys_from_stdin);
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
  InstallSignalHandlers(interactive);
  if (!interactive) return;
  terminal_fd = input_tty ? STDIN_FILENO : STDOUT_FILENO;
  if (output == Output::kScreen) {
    const int own = OpenNonBlockingWriter(STDOUT_FILENO);
    if (own >= 0) screen_fd = own;
  }
  // The modes as they are found; taken again on a return from away, since
  // the shell may have changed them while it had the terminal.
  raw = input_tty && posix_calls.tcgetattr(STDIN_FILENO, &saved) == 0;
  cursor_hidden = output == Output::kScreen;
  // At once in the foreground; started in the background, once a shell
  // brings the run there (the terminal stops it until then).
  TakeWhenForeground(KeyRead::kPoll);
}

void HostTerminal::Host::ArmEmergency() {
  if (away) return;  // the terminal is already handed back
  const std::string leave = cursor_hidden ? LeaveSequence(shape.rows) : std::string();
  SetEmergencyRestore(raw ? &saved : nullptr, screen_fd, leave);
}

TerminalEnd HostTerminal::Host::Finish(const CellGrid& cells) {
  TerminalEnd end;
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
    Render(cells);
    cursor_hidden = true;  // the leave sequence follows the frame
  }
  // The final screen's own wait tells whether it is cut.
  const bool cut = Restore(Handback::kForGood);
  if (queue.Error() != 0) {
    end.Unwritten(std::strerror(queue.Error()));
  } else if (cut) {
    end.NotTaken(PendingHostSignal());
  }
  if (clipped) end.notices.push_back(kClippedNotice);
  return end;
}

// The cursor shown below the screen and the modes as they were found,
// unless the terminal is away (the shell's already); nothing left for a
// crash to put back. True when a terminating signal cut the wait for the
// terminal to take what was sent.
bool HostTerminal::Host::Restore(Handback handback) {
  const bool for_good = handback == Handback::kForGood;
  bool cut = false;
  if (!away) {
    if (cursor_hidden) cut = Leave(for_good);
    if (raw) SetModes(saved, for_good, true);
  }
  ClearEmergencyRestore();
  if (for_good) {
    cursor_hidden = false;
    raw = false;
    if (OwnScreen()) posix_calls.close(std::exchange(screen_fd, STDOUT_FILENO));
    RemoveSignalHandlers();
  } else {
    away = true;  // the cursor and raw mode are taken again on the return
  }
  return cut;
}

// Sends what waits and then hands the cursor back: colours reset, the
// cursor shown on row 25. When a terminating signal cuts the wait for the
// terminal (as SendAll says), the modes go back at once (with the keys not read discarded
// when `discard_input`), the rest of the frame is left out, and the
// character or sequence that the terminal has half of is finished and the
// cursor handed back, as far as the terminal takes the bytes at once: the
// result is then true.
bool HostTerminal::Host::Leave(bool discard_input) {
  const std::string leave = LeaveSequence(shape.rows);
  queue.Unsent() += leave;
  if (SendAll(true)) return false;
  if (raw) SetModes(saved, discard_input, true);
  queue.Unsent().resize(queue.RestOfUnit());
  queue.Unsent() += leave;
  queue.Send();
  queue.Clear();
  return true;
}

void HostTerminal::Host::WriteText(std::string_view text, TerminalEnd& end) {
  const int error = WriteAll(STDOUT_FILENO, text);
  if (error != 0 && error != EPIPE) end.Unwritten(std::strerror(error));
}

// Acts on what the handlers noted. In a wait for a key (kWait), a frame
// drawn now (after a resize or a return to the foreground) goes out whole.
void HostTerminal::Host::HandleSignals(KeyRead read) {
  const SignalNotes notes = TakeSignalNotes();
  if (notes.resized) {
    QuerySize();
    front.known = false;
    ArmEmergency();
  }
  if (notes.stop) {
    Suspend(read);
  } else if (notes.resumed) {
    TakeWhenForeground(read);
  } else if (away) {
    // Brought back by a shell that sent no SIGCONT (the job was running in
    // the background): seen at the next look.
    if (clock.NowMicros() - last_look >= kAwayLookMicros) TakeWhenForeground(read);
  } else if (notes.resized) {
    Draw(FrameFor(read));
  }
}

bool HostTerminal::Host::InForeground() const {
  // A terminal that is not the controlling one has no foreground to lose.
  const pid_t group = posix_calls.tcgetpgrp(terminal_fd);
  return group < 0 || group == posix_calls.getpgrp();
}

void HostTerminal::Host::Suspend(KeyRead read) {
  if (!away) Restore(Handback::kUntilResumed);
  StopProcess();
  TakeSignalNotes();  // the SIGCONT that woke us
  TakeWhenForeground(read);
}

// At the start, after a continue, or at a look while away: the terminal is
// taken (again) once the process is in the foreground. In the background
// the terminal stops the process until a shell brings it back; where it
// cannot (SIGTTOU ignored, an orphaned process group) the run stays away and
// looks again.
void HostTerminal::Host::TakeWhenForeground(KeyRead read) {
  if (terminal_fd < 0) return;
  last_look = clock.NowMicros();
  if (!InForeground()) {
    if (!away) {
      // Stopped and sent to the background by another hand (SIGSTOP, bg),
      // or started there: the terminal is the shell's.
      away = true;
      ClearEmergencyRestore();
    }
    AwaitForeground(terminal_fd);
    last_look = clock.NowMicros();
    if (!InForeground()) return;
  }
  if (away) {
    // The modes may have been changed while the shell had the terminal.
    if (raw && posix_calls.tcgetattr(STDIN_FILENO, &saved) != 0) raw = false;
    away = false;
  }
  if (raw) SetModes(RawModes(saved), false, false);  // typed-ahead keys stay
  if (cursor_hidden) {
    queue.Unsent() += kHideCursor;
    SendAll();
  }
  QuerySize();
  ArmEmergency();
  if (!queue.DrawnOnce()) return;  // the first frame goes over the screen as it is
  front.known = false;
  Draw(FrameFor(read));
}

void HostTerminal::Host::ReadInput() {
  char buffer[kScriptChunk];
  const std::size_t wanted = keys.Script() ? kScriptChunk : kTerminalChunk;
  const ssize_t got = RetryOnEintr([&] { return posix_calls.read(STDIN_FILENO, buffer, wanted); });
  if (got > 0) {
    keys.Feed(std::string_view(buffer, static_cast<std::size_t>(got)));
  } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
    keys.End();  // end of the script, or the terminal hung up
  }
}

// Reads standard input until a key is decoded, the input ends or, when
// waiting, a terminating signal has come. A poll of the terminal (kPoll)
// takes only what has arrived, but gives a key begun the escape wait to be
// finished; a script's bytes are always waited for.
void HostTerminal::Host::FillKeys(KeyRead read) {
  const bool waiting = read == KeyRead::kWait;
  std::uint64_t deadline = 0;  // when the escape wait ends; 0: none begun
  const bool script = keys.Script();
  while (!keys.HasKey() && keys.Reading()) {
    if ((waiting || script) && PendingHostSignal() != 0) return;
    if (away && !script) {
      // The terminal is not read until it is the run's again; a wait looks
      // for the foreground now and then.
      if (!waiting) return;
      WaitForInput(-1, kAwayLookMs);
      HandleSignals(read);
      continue;
    }
    int timeout_ms = waiting || script ? -1 : 0;
    if (!script && keys.Partial()) {
      const std::uint64_t at = clock.NowMicros();
      if (deadline == 0) deadline = at + kEscapeWaitMicros;
      const std::uint64_t left = deadline > at ? deadline - at : 0;
      timeout_ms = static_cast<int>((left + 999) / 1000);
    }
    switch (WaitForInput(STDIN_FILENO, timeout_ms)) {
      case Readiness::kInput:
        if (!script) input_pacer.NoteQuery(true);
        ReadInput();
        deadline = 0;
        break;
      case Readiness::kWoken:
        HandleSignals(read);
        break;
      case Readiness::kTimeout:
        input_pacer.NoteQuery(false);
        if (!keys.Partial()) return;
        keys.Expire();
        break;
      case Readiness::kFailed:
        // Input that cannot be waited for gives no more keys, as input that
        // ended; a key begun is taken as it stands.
        keys.End();
        break;
    }
  }
}

HostTerminal::HostTerminal(const TerminalOptions& options, const Clock& clock)
    : host_(std::make_unique<Host>(options, clock, kProcessEnvironment)) {}

HostTerminal::HostTerminal(std::unique_ptr<Host> host) : host_(std::move(host)) {}

HostTerminal::~HostTerminal() { Abandon(); }

void HostTerminal::Take() { host_->Start(); }

TerminalEnd HostTerminal::Leave(const CellGrid& cells) { return host_->Finish(cells); }

void HostTerminal::LeaveNow() { host_->Restore(Handback::kForGood); }

void HostTerminal::Bell() { host_->bell = true; }

void HostTerminal::Invalidate() { host_->front.known = false; }

void HostTerminal::Show(const CellGrid& cells, Presentation presentation) {
  Host& t = *host_;
  t.HandleSignals();
  if (presentation == Presentation::kMaySkip && !t.queue.Answer(t.Shown())) return;
  if (!t.Shown() || t.queue.Error() != 0) return;
  t.latest = cells;
  t.Draw(presentation);
}

bool HostTerminal::Due() { return host_->queue.Due(host_->Shown()); }

Key HostTerminal::Read(bool wait) {
  Host& t = *host_;
  t.HandleSignals();
  if (t.keys.None()) return Key::kNone;
  if (wait) {
    t.FillKeys(KeyRead::kWait);
    if (PendingHostSignal() != 0) return Key::kNone;
  } else if (!t.keys.HasKey() && (t.keys.Script() || t.input_pacer.ShouldQuery())) {
    t.FillKeys(KeyRead::kPoll);
  }
  return t.keys.Take();
}

// A terminal is tended (job control, resizes) whether or not keys come.
bool HostTerminal::Tended() const {
  return host_->terminal_fd >= 0 || host_->keys.Reading() || host_->keys.HasKey();
}

HostTerminal PosixTerminalWith(const TerminalOptions& options, const Clock& clock,
                               const Environment& env) {
  return HostTerminal(std::make_unique<HostTerminal::Host>(options, clock, env));
}

}  // namespace tamrix
