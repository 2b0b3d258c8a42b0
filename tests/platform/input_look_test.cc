#include "platform/input_look.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/manual_clock.h"

namespace tamrix {
namespace {

// The first poll asks, and so does every poll after a look that found
// input, however little time has passed: keys typed ahead, more than one
// read takes, are read one after the other.
TEST(InputLookTest, AsksAtOnceAtTheStartAndWhileLooksFindInput) {
  ManualClock clock;
  InputLook look(clock);
  EXPECT_TRUE(look.Due());
  for (int i = 0; i < 3; ++i) {
    look.Looked(true);
    EXPECT_TRUE(look.Due());
  }
  look.Looked(false);
  EXPECT_FALSE(look.Due());
}

// A key that comes some time after a look that found nothing is found by
// the first poll a millisecond or more after that look: with polls at the
// given spacing, never more than about two milliseconds after it came.
struct ArrivalCase {
  const char* name;
  std::uint64_t arrives;  // after the empty look, in microseconds
  std::uint64_t spacing;  // between two polls
  std::uint64_t found;    // after the empty look, when a poll asks
};

class InputLookArrivalTest : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(InputLookArrivalTest, FoundWithinTwoMillisecondsOfItsArrival) {
  const ArrivalCase& c = GetParam();
  ManualClock clock;
  InputLook look(clock);
  look.Looked(false);
  const std::uint64_t empty_look = clock.NowMicros();
  clock.Advance(c.arrives);
  // Polls from the key's arrival on; each that asks finds it.
  while (!look.Due()) clock.Advance(c.spacing);
  look.Looked(true);
  const std::uint64_t found = clock.NowMicros() - empty_look;
  EXPECT_EQ(found, c.found);
  EXPECT_LE(found - c.arrives, 2'000u);
}

INSTANTIATE_TEST_SUITE_P(Arrivals, InputLookArrivalTest,
                         ::testing::Values(ArrivalCase{"RightAfterTheLook", 0, 1, 1'000},
                                           ArrivalCase{"HalfwayToTheNextLook", 500, 10, 1'000},
                                           ArrivalCase{"JustBeforeTheNextLook", 999, 1, 1'000},
                                           ArrivalCase{"WhenTheNextLookIsDue", 1'000, 1, 1'000},
                                           ArrivalCase{"LongAfterTheLook", 5'000, 1, 5'000},
                                           ArrivalCase{"PollsFarApart", 300, 1'500, 1'800}),
                         [](const ::testing::TestParamInfo<ArrivalCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tamrix
