// How fast the terminal takes the bytes written to it, and how many of them
// wait in its own queue: what the presenter needs to send frames no faster
// than a slow link takes them.
//
// A link is fast until a write meets a full queue (the terminal took fewer
// bytes than it was offered). From then it is slow: its queue is taken to be
// full at each such write, holding as much as the terminal had taken before
// it first filled (more than it holds, so that the estimate errs on the side
// of waiting), and it drains at the rate measured between two writes that
// met it full (whatever the queue did between them, it was full at both, so
// the terminal read what it took). A new frame is clear to go once the
// queue is believed to hold no more than the link takes in a short while;
// the rest of a frame begun always goes.

#ifndef TAMRIX_PLATFORM_LINK_PACE_H_
#define TAMRIX_PLATFORM_LINK_PACE_H_

#include <cstddef>
#include <cstdint>

namespace tamrix {

class LinkPace {
 public:
  // A write at `now_micros` took `taken` bytes; `full` when it took fewer
  // than it was offered.
  void Wrote(std::uint64_t now_micros, std::size_t taken, bool full);

  // Whether a new frame may go at `now_micros` without queuing behind bytes
  // the terminal has not shown yet.
  bool Clear(std::uint64_t now_micros) const;

  // The bytes believed to wait in the terminal's queue at `now_micros`.
  std::uint64_t Queued(std::uint64_t now_micros) const;

  // Bytes a second, 0 while not known.
  std::uint64_t Rate() const { return rate_; }

 private:
  std::uint64_t total_ = 0;  // bytes the terminal took, all told
  bool slow_ = false;
  // The first write that met the queue full: the base of the rate.
  std::uint64_t first_full_at_ = 0;
  std::uint64_t total_at_first_full_ = 0;
  std::uint64_t capacity_ = 0;  // what the queue holds when full, at most
  std::uint64_t rate_ = 0;
  // The queue as believed at the last write.
  std::uint64_t queued_ = 0;
  std::uint64_t queued_at_ = 0;
};

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_LINK_PACE_H_
