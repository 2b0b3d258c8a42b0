#include "platform/link_pace.h"

namespace tamrix {
namespace {

constexpr std::uint64_t kMicrosPerSecond = 1'000'000;
// The shortest time over which a rate is measured: shorter ones are too
// coarse for the terminal's reads.
constexpr std::uint64_t kRateBaseMicros = 20'000;
// What may wait in the queue when a new frame goes: what the link takes in
// this time.
constexpr std::uint64_t kLittleMicros = 30'000;
// How long after the queue was first found full a frame goes when the rate
// is still unknown.
constexpr std::uint64_t kProbeMicros = 250'000;

}  // namespace

std::uint64_t LinkPace::Queued(std::uint64_t now_micros) const {
  if (!slow_ || rate_ == 0) return queued_;
  const std::uint64_t drained = (now_micros - queued_at_) * rate_ / kMicrosPerSecond;
  return drained >= queued_ ? 0 : queued_ - drained;
}

void LinkPace::Wrote(std::uint64_t now_micros, std::size_t taken, bool full) {
  total_ += taken;
  if (!full) {
    // The rest of a frame taken whole: the terminal read at least that much
    // since the queue was full, a rate that errs on the side of waiting.
    if (slow_ && rate_ == 0 && now_micros - first_full_at_ >= kRateBaseMicros) {
      rate_ = (total_ - total_at_first_full_) * kMicrosPerSecond / (now_micros - first_full_at_);
    }
    if (slow_) {
      queued_ = Queued(now_micros) + taken;
      queued_at_ = now_micros;
    }
    return;
  }
  if (!slow_) {
    slow_ = true;
    first_full_at_ = now_micros;
    total_at_first_full_ = total_;
    capacity_ = total_;
  } else if (now_micros - first_full_at_ >= kRateBaseMicros) {
    rate_ = (total_ - total_at_first_full_) * kMicrosPerSecond / (now_micros - first_full_at_);
  }
  queued_ = capacity_;
  queued_at_ = now_micros;
}

bool LinkPace::Clear(std::uint64_t now_micros) const {
  if (!slow_) return true;
  // A slow link whose rate is not known yet: the next frame, a while after
  // the queue was found full, meets it full again and tells the rate.
  if (rate_ == 0) return now_micros - first_full_at_ >= kProbeMicros;
  return Queued(now_micros) <= rate_ * kLittleMicros / kMicrosPerSecond;
}

}  // namespace tamrix
