// The frames on their way to a terminal, shared by the hosts' presenters:
// the bytes the terminal has not taken yet and where it stands in them, and
// the pace of frames. One rule sets the pace: the rest of the last frame goes
// before anything else (the terminal may hold half a sequence); no new frame
// is offered while any of it is unsent; otherwise a frame goes at most every
// 33 ms. The host gives the one write that must not block.

#ifndef TAMRIX_TERMINAL_FRAME_QUEUE_H_
#define TAMRIX_TERMINAL_FRAME_QUEUE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "terminal/ansi_renderer.h"

namespace tamrix {

// What one write that must not block did.
struct WriteSomeResult {
  std::size_t written = 0;  // the bytes taken; 0 when the terminal has no room
  int error = 0;            // 0, or the error that ended the writing
};

// The host's write of frame bytes: what the terminal takes of `bytes` at
// once.
class FrameWriter {
 public:
  virtual ~FrameWriter() = default;
  virtual WriteSomeResult WriteSome(std::string_view bytes) = 0;
};

class FrameQueue {
 public:
  // Both must outlive the queue.
  FrameQueue(const Clock& clock, FrameWriter& writer) : clock_(clock), writer_(writer) {}

  // Whether a frame not wanted at once is due now, where `shown` says that
  // the output shows such frames at all. Once the interval has passed the
  // rest of the last frame is offered first; when it does not all go, the
  // next offer waits another interval.
  bool Due(bool shown);
  // For the frame presented now: what Due last answered, or answers now when
  // it was not asked since the last frame presented.
  bool Answer(bool shown);
  // Whether the rest of the last frame has gone (offered once more when
  // not), so that a frame only offered may follow it.
  bool CaughtUp();

  // The bytes that wait; a frame is rendered onto their end.
  std::string& Unsent() { return unsent_; }
  bool Empty() const { return unsent_.empty(); }

  // Offers the terminal what it has not taken, in one write that does not
  // wait (a loop that waits for room does that itself); a failed write ends
  // the writing for good.
  WriteSomeResult Send();
  // A frame was rendered and offered now.
  void Drew();

  // The error of the first write that failed, 0 while none has: after one
  // nothing more is written.
  int Error() const { return error_; }
  bool DrawnOnce() const { return drawn_once_; }
  // How many bytes at the front of what waits finish the unit the terminal
  // stands inside (StreamPosition::Rest).
  std::size_t RestOfUnit() const { return position_.Rest(unsent_); }
  void Clear() { unsent_.clear(); }

 private:
  const Clock& clock_;
  FrameWriter& writer_;
  std::string unsent_;
  StreamPosition position_;
  std::uint64_t last_offer_ = 0;
  bool drawn_once_ = false;
  bool asked_ = false;
  bool answer_ = false;
  int error_ = 0;
};

}  // namespace tamrix

#endif  // TAMRIX_TERMINAL_FRAME_QUEUE_H_
