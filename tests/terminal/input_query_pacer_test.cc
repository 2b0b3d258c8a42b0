#include "terminal/input_query_pacer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/manual_clock.h"

namespace tamrix {
namespace {

// The first poll asks, and so does every poll after a query that found
// input, however little time has passed: keys typed ahead, more than one
// read takes, are read one after the other.
TEST(InputQueryPacerTest, AsksAtOnceAtTheStartAndWhileQueriesFindInput) {
  ManualClock clock;
  InputQueryPacer pacer(clock);
  EXPECT_TRUE(pacer.ShouldQuery());
  for (int i = 0; i < 3; ++i) {
    pacer.NoteQuery(true);
    EXPECT_TRUE(pacer.ShouldQuery());
  }
  pacer.NoteQuery(false);
  EXPECT_FALSE(pacer.ShouldQuery());
}

// A key that comes some time after a query that found nothing is found by
// the first poll a millisecond or more after that query: with polls at the
// given spacing, never more than about two milliseconds after it came.
struct ArrivalCase {
  const char* name;
  std::uint64_t arrives;  // after the empty query, in microseconds
  std::uint64_t spacing;  // between two polls
  std::uint64_t found;    // after the empty query, when a poll asks
};

class InputQueryPacerArrivalTest : public ::testing::TestWithParam<ArrivalCase> {};

TEST_P(InputQueryPacerArrivalTest, FoundWithinTwoMillisecondsOfItsArrival) {
  const ArrivalCase& c = GetParam();
  ManualClock clock;
  InputQueryPacer pacer(clock);
  pacer.NoteQuery(false);
  const std::uint64_t empty_query = clock.NowMicros();
  clock.Advance(c.arrives);
  // Polls from the key's arrival on; each that asks finds it.
  while (!pacer.ShouldQuery()) clock.Advance(c.spacing);
  pacer.NoteQuery(true);
  const std::uint64_t found = clock.NowMicros() - empty_query;
  EXPECT_EQ(found, c.found);
  EXPECT_LE(found - c.arrives, 2'000u);
}

INSTANTIATE_TEST_SUITE_P(Arrivals, InputQueryPacerArrivalTest,
                         ::testing::Values(ArrivalCase{"RightAfterTheQuery", 0, 1, 1'000},
                                           ArrivalCase{"HalfwayToTheNextQuery", 500, 10, 1'000},
                                           ArrivalCase{"JustBeforeTheNextQuery", 999, 1, 1'000},
                                           ArrivalCase{"WhenTheNextQueryIsDue", 1'000, 1, 1'000},
                                           ArrivalCase{"LongAfterTheQuery", 5'000, 1, 5'000},
                                           ArrivalCase{"PollsFarApart", 300, 1'500, 1'800}),
                         [](const ::testing::TestParamInfo<ArrivalCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace tamrix
