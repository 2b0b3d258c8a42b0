#include "platform/frame_queue.h"

namespace tamrix {
namespace {

// The shortest time between two frames that are not wanted at once.
constexpr std::uint64_t kFrameIntervalMicros = 33'000;
// How often the rest of a frame the terminal has not taken is offered again.
constexpr std::uint64_t kResendMicros = 1'000;

}  // namespace

bool FrameQueue::MayDraw() {
  const std::uint64_t at = clock_.NowMicros();
  if (!unsent_.empty()) {
    // The terminal is still taking the last frame: this one waits for it,
    // and is left out if a later one comes first.
    if (at - last_send_ < kResendMicros) return false;
    Send();
    if (!unsent_.empty()) return false;
  }
  if (drawn_once_ && at - last_frame_ < kFrameIntervalMicros) return false;
  // A slow terminal gets no frame while it still has bytes of older ones to
  // show: only the final screen waits for it.
  return pace_.Clear(at);
}

bool FrameQueue::CaughtUp() {
  if (!unsent_.empty()) Send();
  return unsent_.empty();
}

void FrameQueue::Took(std::size_t count) {
  position_.Take(std::string_view(unsent_).substr(0, count));
  unsent_.erase(0, count);
}

void FrameQueue::Break(int error) {
  if (error_ == 0) error_ = error;
  unsent_.clear();
}

void FrameQueue::Send() {
  last_send_ = clock_.NowMicros();
  if (unsent_.empty()) return;
  if (error_ != 0) {
    unsent_.clear();
    return;
  }
  const WriteSomeResult sent = writer_.WriteSome(unsent_);
  pace_.Wrote(last_send_, sent.written, sent.full);
  Took(sent.written);
  if (sent.error != 0) Break(sent.error);
}

WriteSomeResult FrameQueue::SendOnce() {
  const WriteSomeResult sent = writer_.WriteSome(unsent_);
  pace_.Wrote(clock_.NowMicros(), sent.written, sent.full);
  Took(sent.written);
  if (sent.error != 0) Break(sent.error);
  return sent;
}

void FrameQueue::Drew() {
  last_frame_ = clock_.NowMicros();
  drawn_once_ = true;
}

}  // namespace tamrix
