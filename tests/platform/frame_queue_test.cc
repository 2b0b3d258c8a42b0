#include "platform/frame_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/manual_clock.h"

namespace tamrix {
namespace {

// A terminal that takes at most `room` bytes a write, and fails the write
// numbered `failing` (from 0) with error 5.
class StepWriter final : public FrameWriter {
 public:
  WriteSomeResult WriteSome(std::string_view bytes) override {
    offered.emplace_back(bytes);
    if (static_cast<int>(offered.size()) - 1 == failing) return {0, 5, false};
    const std::size_t taken = std::min(bytes.size(), room);
    taken_bytes += bytes.substr(0, taken);
    return {taken, 0, taken < bytes.size()};
  }
  std::size_t room = 1'000;
  int failing = -1;
  std::vector<std::string> offered;
  std::string taken_bytes;
};

TEST(FrameQueueTest, TheRestOfAFrameGoesFirstAndANewOneWaitsForIt) {
  ManualClock clock;
  StepWriter writer;
  writer.room = 4;
  FrameQueue queue(clock, writer);
  queue.Unsent() += "\x1b[2;3Hab";
  queue.Send();
  queue.Drew();
  EXPECT_EQ(queue.Unsent(), "3Hab");
  clock.Advance(500);
  EXPECT_FALSE(queue.MayDraw());  // offered again only after a millisecond
  EXPECT_EQ(writer.offered.size(), 1u);
  clock.Advance(40'000);
  EXPECT_FALSE(queue.MayDraw());  // the rest went, but the link is slow now
  EXPECT_TRUE(queue.Empty());
  EXPECT_EQ(writer.taken_bytes, "\x1b[2;3Hab");
}

TEST(FrameQueueTest, FramesComeAtMostEvery33Milliseconds) {
  ManualClock clock;
  StepWriter writer;
  FrameQueue queue(clock, writer);
  EXPECT_TRUE(queue.MayDraw());  // the first frame at once
  queue.Unsent() += "x";
  queue.Send();
  queue.Drew();
  clock.Advance(32'999);
  EXPECT_FALSE(queue.MayDraw());
  clock.Advance(1);
  EXPECT_TRUE(queue.MayDraw());
  EXPECT_TRUE(queue.DrawnOnce());
}

TEST(FrameQueueTest, AFailedWriteEndsTheWritingForGood) {
  ManualClock clock;
  StepWriter writer;
  writer.failing = 0;
  FrameQueue queue(clock, writer);
  queue.Unsent() += "frame";
  const WriteSomeResult sent = queue.SendOnce();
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
