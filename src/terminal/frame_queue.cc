#include "terminal/frame_queue.h"

namespace tamrix {
namespace {

// The shortest time between two frames that are not wanted at once.
constexpr std::uint64_t kFrameIntervalMicros = 33'000;

}  // namespace

bool FrameQueue::Due(bool shown) {
  asked_ = true;
  answer_ = false;
  if (!shown || error_ != 0) return false;  // the clock is read only for a frame that may be due
  const std::uint64_t at = clock_.NowMicros();
  if (drawn_once_ && at - last_offer_ < kFrameIntervalMicros) return false;
  if (!CaughtUp()) {
    last_offer_ = at;
    return false;
  }
  answer_ = true;
  return true;
}

bool FrameQueue::Answer(bool shown) {
  const bool due = asked_ ? answer_ : Due(shown);
  asked_ = false;
  return due;
}

bool FrameQueue::CaughtUp() {
  if (!unsent_.empty()) Send();
  return unsent_.empty();
}

WriteSomeResult FrameQueue::Send() {
  if (unsent_.empty()) return {};
  if (error_ != 0) {
    unsent_.clear();
    return {0, error_};
  }
  const WriteSomeResult sent = writer_.WriteSome(unsent_);
  position_.Take(std::string_view(unsent_).substr(0, sent.written));
  unsent_.erase(0, sent.written);
  if (sent.error != 0) {
    error_ = sent.error;
    unsent_.clear();
  }
  return sent;
}

void FrameQueue::Drew() {
  last_offer_ = clock_.NowMicros();
  drawn_once_ = true;
}

}  // namespace tamrix
