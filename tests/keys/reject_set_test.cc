#include "keys/reject_set.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace tamrix {
namespace {

// Contains by a scan of every entry: the definition the index is held to.
bool RejectSetScan(const RejectSet& set, std::string_view word) {
  if (word.size() > RejectSet::kLongestWord) return false;
  for (int i = 0; i < set.Count(); ++i) {
    if (set.Entry(i) == word) return true;
  }
  return false;
}

using Lines = std::vector<std::string>;

// The verdict of the first-match scan over the texts as they were added,
// for words no longer than kLongestWord.
bool ScanContains(const Lines& lines, const std::string& word) {
  for (const std::string& line : lines) {
    if (line == word) return true;
  }
  return false;
}

TEST(RejectSetTest, ContainsAgreesWithAScanOfTheEntries) {
  std::mt19937 random(7);
  auto random_word = [&](std::size_t max_length) {
    std::string word(random() % (max_length + 1), ' ');
    for (char& c : word) c = "ABCDE '\t"[random() % 8];
    return word;
  };
  Lines lines = {
      "THE",
      "THE ",
      "",
      "AND",
      "THE",
      std::string(RejectSet::kLongestWord, 'Q'),
      std::string(RejectSet::kLongestWord + 1, 'R'),
      // Lengths on both sides of 31, from which on lengths share one bit
      // of the filter by first byte, and first bytes of 128 and above.
      std::string(31, 'S'),
      std::string(40, 'T'),
      "\xffX",
      "\x80",
  };
  while (lines.size() < RejectSet::kCapacity) lines.push_back(random_word(6));
  RejectSet set;
  for (const std::string& line : lines) set.Add(line);
  set.Add("NEVERADDED");  // the set is full
  ASSERT_EQ(set.Count(), RejectSet::kCapacity);
  for (int i = 0; i < set.Count(); ++i) EXPECT_EQ(set.Entry(i), lines[static_cast<std::size_t>(i)]);

  Lines probes = {"THE",
                  "THE ",
                  " THE",
                  "",
                  "AND",
                  "NEVERADDED",
                  "the",
                  std::string(RejectSet::kLongestWord, 'Q'),
                  std::string(RejectSet::kLongestWord - 1, 'Q'),
                  std::string(RejectSet::kLongestWord, 'R'),
                  std::string(30, 'S'),
                  std::string(32, 'S'),
                  std::string(30, 'T'),
                  std::string(41, 'T'),
                  std::string(RejectSet::kLongestWord + 1, 'Q'),
                  "\xff",
                  "\xfeX",
                  "\x7f"};
  for (const std::string& line : lines) {
    if (line.size() <= RejectSet::kLongestWord) probes.push_back(line);
  }
  for (int i = 0; i < 2000; ++i) probes.push_back(random_word(7));
  for (const std::string& probe : probes) {
    SCOPED_TRACE(testing::PrintToString(probe));
    EXPECT_EQ(set.Contains(probe), ScanContains(lines, probe));
    EXPECT_EQ(RejectSetScan(set, probe), ScanContains(lines, probe));
  }

  // Emptied, the set holds nothing of before, index and filter included,
  // and fills again.
  set.Clear();
  EXPECT_EQ(set.Count(), 0);
  EXPECT_FALSE(set.Contains("THE"));
  EXPECT_FALSE(set.Contains(""));
  set.Add("AND");
  EXPECT_EQ(set.Count(), 1);
  EXPECT_TRUE(set.Contains("AND"));
  EXPECT_FALSE(set.Contains("THE"));
}

TEST(RejectSetTest, LongEntriesStayBoundedAndNeverMatch) {
  const std::string long_entry(100000, 'K');
  RejectSet set;
  set.Add(long_entry);
  set.Add("A");
  ASSERT_EQ(set.Count(), 2);
  EXPECT_EQ(set.Entry(0), long_entry.substr(0, RejectSet::kLongestWord + 1));
  EXPECT_FALSE(set.Contains(long_entry));
  EXPECT_FALSE(set.Contains(long_entry.substr(0, RejectSet::kLongestWord)));
  EXPECT_FALSE(set.Contains(long_entry.substr(0, RejectSet::kLongestWord + 1)));
  EXPECT_TRUE(set.Contains("A"));
}

}  // namespace
}  // namespace tamrix
