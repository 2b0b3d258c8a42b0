#include "terminal/frame_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/manual_clock.h"

namespace tamrix {
namespace {

// A terminal that takes at most `room` bytes a write, and fails the write
// numbered `failing` (from 0) with error 5.
class StepWriter final : public FrameWriter {
 public:
  WriteSomeResult WriteSome(std::string_view bytes) override {
    offered.emplace_back(bytes);
    if (static_cast<int>(offered.size()) - 1 == failing) return {0, 5};
    const std::size_t taken = std::min(bytes.size(), room);
    taken_bytes += bytes.substr(0, taken);
    return {taken, 0};
  }
  std::size_t room = 1'000;
  int failing = -1;
  std::vector<std::string> offered;
  std::string taken_bytes;
};

// The rest of a frame is offered once an interval has passed, and again an
// interval later while it does not all go; the frame after it is due only
// at the offer that sends the last of it.
TEST(FrameQueueTest, TheRestOfAFrameGoesFirstAndANewOneWaitsForIt) {
  ManualClock clock;
  StepWriter writer;
  writer.room = 4;
  FrameQueue queue(clock, writer);
  queue.Unsent() += "\x1b[2;3Habcd";
  queue.Send();
  queue.Drew();
  writer.room = 3;
  std::vector<bool> due;
  for (const std::uint64_t step : {500, 32'500, 1'000, 31'999, 1}) {
    clock.Advance(step);
    due.push_back(queue.Due(true));
  }
  EXPECT_EQ(due, (std::vector<bool>{false, false, false, false, true}));
  EXPECT_EQ(writer.offered, (std::vector<std::string>{"\x1b[2;3Habcd", "3Habcd", "bcd"}));
  EXPECT_EQ(writer.taken_bytes, "\x1b[2;3Habcd");
}

TEST(FrameQueueTest, FramesComeAtMostEvery33Milliseconds) {
  ManualClock clock;
  StepWriter writer;
  FrameQueue queue(clock, writer);
  EXPECT_FALSE(queue.Due(false));  // output that shows no such frame
  EXPECT_TRUE(queue.Due(true));    // the first frame at once
  queue.Unsent() += "x";
  queue.Send();
  queue.Drew();
  clock.Advance(32'999);
  EXPECT_FALSE(queue.Due(true));
  clock.Advance(1);
  EXPECT_TRUE(queue.Due(true));
  EXPECT_FALSE(queue.Due(false));
  EXPECT_TRUE(queue.DrawnOnce());
}

// The frame presented after a no is not drawn, though it would be due by
// then; one presented without asking is asked for at once.
TEST(FrameQueueTest, TheFramePresentedHasTheAnswerGivenForIt) {
  ManualClock clock;
  StepWriter writer;
  FrameQueue queue(clock, writer);
  queue.Drew();
  clock.Advance(30'000);
  EXPECT_FALSE(queue.Due(true));
  clock.Advance(10'000);
  EXPECT_FALSE(queue.Answer(true));
  EXPECT_TRUE(queue.Answer(true));
  EXPECT_TRUE(queue.Due(true));
  EXPECT_TRUE(queue.Answer(false));
  EXPECT_FALSE(queue.Answer(false));
}

TEST(FrameQueueTest, AFailedWriteEndsTheWritingForGood) {
  ManualClock clock;
  StepWriter writer;
  writer.failing = 0;
  FrameQueue queue(clock, writer);
  queue.Unsent() += "frame";
  const WriteSomeResult sent = queue.Send();
  EXPECT_EQ(sent.error, 5);
  EXPECT_EQ(queue.Error(), 5);
  EXPECT_TRUE(queue.Empty());
  queue.Unsent() += "more";
  queue.Send();
  EXPECT_TRUE(queue.Empty());
  EXPECT_EQ(writer.offered.size(), 1u);  // nothing offered after the failure
}

// A write cut inside a sequence: what finishes it is known, so that a
// hand-back after it does not land inside the sequence.
TEST(FrameQueueTest, TheRestOfTheUnitCutByAShortWriteIsKnown) {
  ManualClock clock;
  StepWriter writer;
  writer.room = 3;
  FrameQueue queue(clock, writer);
  queue.Unsent() += "\x1b[12;40HQ";
  queue.Send();
  EXPECT_EQ(queue.RestOfUnit(), std::string("2;40H").size());
}

}  // namespace
}  // namespace tamrix
