// The frames on their way to a terminal, shared by the hosts' presenters:
// the bytes the terminal has not taken yet (the rest of the last frame,
// sent before anything else, since the terminal may hold half a sequence),
// where it stands in those it took, how fast the link takes them, and when
// frames went. A frame is offered, never forced: while the terminal is
// still taking the last one, a new one waits for it and is left out if a
// later one comes first; frames come at most every 33 ms; a slow link gets
// no frame while it still has bytes of older ones to show. The host gives
// the one write that must not block.

#ifndef TAMRIX_PLATFORM_FRAME_QUEUE_H_
#define TAMRIX_PLATFORM_FRAME_QUEUE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/ansi_renderer.h"
#include "platform/clock.h"
#include "platform/link_pace.h"

namespace tamrix {

// What one write that must not block did.
struct WriteSomeResult {
  std::size_t written = 0;  // the bytes taken; 0 when the terminal has no room
  int error = 0;            // 0, or the error that ended the writing
  bool full = false;        // the terminal took fewer bytes than it was offered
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

  // Whether a frame that is not wanted at once may be drawn now; the rest of
  // the last frame is offered first.
  bool MayDraw();
  // Whether the rest of the last frame has gone (offered once more when
  // not), so that a frame only offered may follow it.
  bool CaughtUp();

  // The bytes that wait; a frame is rendered onto their end.
  std::string& Unsent() { return unsent_; }
  bool Empty() const { return unsent_.empty(); }

  // Offers the terminal what it has not taken, without waiting.
  void Send();
  // One write of what waits, for a loop that waits for room itself; a failed
  // write ends the writing for good.
  WriteSomeResult SendOnce();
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
  void Took(std::size_t count);
  void Break(int error);

  const Clock& clock_;
  FrameWriter& writer_;
  std::string unsent_;
  StreamPosition position_;
  LinkPace pace_;
  std::uint64_t last_send_ = 0;
  std::uint64_t last_frame_ = 0;
  bool drawn_once_ = false;
  int error_ = 0;
};

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_FRAME_QUEUE_H_
