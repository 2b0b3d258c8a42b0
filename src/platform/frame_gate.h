// A display in front of the host's: it offers the host's presenter a frame
// at most once a millisecond (the finest step the presenter acts on), so
// that the screen needs to be complete only at those polls.

#ifndef TAMRIX_PLATFORM_FRAME_GATE_H_
#define TAMRIX_PLATFORM_FRAME_GATE_H_

#include <cstdint>

#include "base/cell_grid.h"
#include "platform/clock.h"

namespace tamrix {

class FrameGate : public Display {
 public:
  // `display` and `clock` must outlive the gate.
  FrameGate(Display& display, const Clock& clock) : display_(display), clock_(clock) {}

  void Bell() override { display_.Bell(); }
  void Invalidate() override { display_.Invalidate(); }

  // A frame wanted at once always goes on; any other only when due, as
  // FrameDue answered (or would answer now, when it was not asked).
  void Present(const CellGrid& cells, Presentation presentation) override {
    const bool due = asked_ ? answer_ : FrameDue();
    asked_ = false;
    if (presentation == Presentation::kMaySkip && !due) return;
    display_.Present(cells, presentation);
  }

  // Due once a millisecond, where the display shows such frames at all.
  bool FrameDue() override {
    asked_ = true;
    answer_ = false;
    if (!display_.FrameDue()) return false;  // the clock is read only for a frame that may be due
    const std::uint64_t at = clock_.NowMicros();
    answer_ = !offered_ || at - last_offer_ >= kOfferMicros;
    if (answer_) {
      offered_ = true;
      last_offer_ = at;
    }
    return answer_;
  }

 private:
  static constexpr std::uint64_t kOfferMicros = 1'000;
  Display& display_;
  const Clock& clock_;
  std::uint64_t last_offer_ = 0;
  bool offered_ = false;
  bool asked_ = false;
  bool answer_ = false;
};

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_FRAME_GATE_H_
