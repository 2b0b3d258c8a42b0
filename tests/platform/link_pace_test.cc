#include "platform/link_pace.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tamrix {
namespace {

// One write the presenter made, then whether a new frame is clear to go at
// a later moment.
struct Write {
  std::uint64_t at;  // microseconds
  std::size_t taken;
  bool full;
};

struct PaceCase {
  const char* name;
  std::vector<Write> writes;
  std::uint64_t asked_at;
  bool clear;
  std::uint64_t rate;  // bytes a second believed then
};

class LinkPaceTest : public ::testing::TestWithParam<PaceCase> {};

TEST_P(LinkPaceTest, NewFrameWaitsWhileOldBytesAreQueued) {
  const PaceCase& c = GetParam();
  LinkPace pace;
  for (const Write& write : c.writes) pace.Wrote(write.at, write.taken, write.full);
  EXPECT_EQ(pace.Clear(c.asked_at), c.clear);
  EXPECT_EQ(pace.Rate(), c.rate);
}

// The queue fills at 16,000 bytes (time 0); 800 bytes more are taken over
// the next 100 ms of a full queue: 8,000 bytes a second, so the 16,000
// queued at 100 ms are shown 2 s later, and a frame may go when 240 bytes
// (30 ms) are left.
const std::vector<Write> kFilledAt8000 = {
    {0, 16'000, true}, {50'000, 400, true}, {100'000, 400, true}};

const PaceCase kPaceCases[] = {
    {"FastLinkAlwaysClear", {{0, 50'000, false}, {10, 50'000, false}}, 20, true, 0},
    {"SlowRateUnknownWaits", {{0, 16'000, true}}, 200'000, false, 0},
    {"SlowRateUnknownProbesLater", {{0, 16'000, true}}, 250'000, true, 0},
    {"QueueStillDraining", kFilledAt8000, 1'900'000, false, 8'000},
    {"QueueDrained", kFilledAt8000, 2'100'000, true, 8'000},
    // A frame of 4,000 bytes taken whole at 2.1 s: half a second more.
    {"NewFrameQueuedAgain",
     {{0, 16'000, true}, {50'000, 400, true}, {100'000, 400, true}, {2'100'000, 4'000, false}},
     2'500'000,
     false,
     8'000},
    {"NewFrameShown",
     {{0, 16'000, true}, {50'000, 400, true}, {100'000, 400, true}, {2'100'000, 4'000, false}},
     2'600'000,
     true,
     8'000},
    // The rest of the frame taken whole 100 ms after the queue filled: the
    // terminal read at least those 800 bytes meanwhile.
    {"RestTakenWholeGivesRate", {{0, 16'000, true}, {100'000, 800, false}}, 2'100'000, true, 8'000},
    {"RateMeasuredOverTooShortATimeIsNotTaken",
     {{0, 16'000, true}, {5'000, 40, true}},
     100'000,
     false,
     0},
};

INSTANTIATE_TEST_SUITE_P(Pace, LinkPaceTest, ::testing::ValuesIn(kPaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A queue found full again holds as much as it did the first time, however
// much the model had thought drained.
TEST(LinkPaceQueueTest, FullAgainIsFullWhateverTheModelSaid) {
  LinkPace pace;
  for (const Write& write : kFilledAt8000) pace.Wrote(write.at, write.taken, write.full);
  EXPECT_EQ(pace.Queued(3'000'000), 0u);
  pace.Wrote(3'000'000, 10, true);
  EXPECT_EQ(pace.Queued(3'000'000), 16'000u);
  EXPECT_FALSE(pace.Clear(3'500'000));
}

}  // namespace
}  // namespace tamrix
