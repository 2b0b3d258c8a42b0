#include "keys/screening.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "keys/reject_set.h"
#include "keys/words.h"
#include "support/reference_number.h"

namespace tamrix {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(LeadingNumericValueTest, WordsGiveTheirValueAndVerdict) {
  struct Case {
    std::string word;
    double value;
    bool rejected;
  };
  const std::vector<Case> cases = {
      {"386", 386, true},
      {"4DOS", 4, true},
      {"1ST", 1, true},
      {"3D", 3, true},  // D without digits: exponent 0
      {"007", 7, true},
      {"1E5", 1e5, true},
      {"+5", 5, true},
      {"-3", -3, true},
      {"0", 0, false},
      {"000", 0, false},
      {"0DAY", 0, false},
      {"E5", 0, false},
      {"A1", 0, false},
      {"REV", 0, false},
      {"", 0, false},
      {"+", 0, false},
      {".", 0, false},
      {"1D3", 1000, true},
      {"1d3", 1000, true},
      {"2e-1", 0.2, true},
      {"1E+2X", 100, true},
      {"0E5", 0, false},
      {"0.000E9", 0, false},
      {"1E39", 1e39, true},  // beyond single precision
      {"1E999", kInfinity, true},
      {"-1E999", -kInfinity, true},
      {"1234567890123456789012345678901234567890", 1234567890123456789012345678901234567890.0,
       true},
      {"40000%", 40000, true},
      {"100%", 100, true},
      {"0%", 0, false},
      {"0E5%", 0, false},
      {"0D9%", 0, false},
      {"+0E1%", 0, false},
      {"1E2%", 100, true},
      {"1E-50", 1e-50, false},  // zero in single precision
      {"5E-400", 0, false},
      {" \t\r\n42", 42, true},
      {"4\t2", 42, true},
      {"1 E 2", 100, true},
      {"1.2.3", 1.2, true},
      {".5", 0.5, true},
      {"0.05", 0.05, true},
      {"0.1", 0.1, true},
      {"12.5E-1", 1.25, true},
  };
  const RejectSet no_rejects;
  for (const auto& c : cases) {
    EXPECT_EQ(LeadingNumericValue(c.word), c.value) << "word \"" << c.word << "\"";
    const float mark = RejectMark(c.word, no_rejects);
    EXPECT_FALSE(std::isnan(mark)) << "word \"" << c.word << "\"";
    EXPECT_EQ(mark != 0.0f, c.rejected) << "word \"" << c.word << "\"";
    // The walk deletes points and hyphens: for the words it can give, the
    // digit run alone decides as the value does.
    if (c.word.find_first_of(".-") == std::string::npos) {
      EXPECT_EQ(BeginsWithNonZeroNumber(c.word), c.rejected) << "word \"" << c.word << "\"";
    }
  }
}

TEST(LeadingNumericValueTest, LongNumbersRoundAndOverflow) {
  // 799 zeros after a 1: far beyond a double.
  EXPECT_EQ(LeadingNumericValue("1" + std::string(799, '0')), kInfinity);
  // A point, 400 zeros and a 1: far below the smallest double.
  EXPECT_EQ(LeadingNumericValue("." + std::string(400, '0') + "1"), 0.0);
  // A thousand significant digits still round to the nearest double: the
  // digits beyond those kept decide a tie between two neighbours.
  const std::string tie = "9007199254740993";  // 2^53 + 1, halfway between two doubles
  EXPECT_EQ(LeadingNumericValue(tie), 9007199254740992.0);
  EXPECT_EQ(LeadingNumericValue(tie + "." + std::string(1000, '0') + "1"), 9007199254740994.0);
  EXPECT_EQ(LeadingNumericValue(std::string(1000, '0') + "25"), 25.0);
}

TEST(RejectMarkTest, ListEntriesMatchWholeWordsExactly) {
  RejectSet list;
  for (const char* entry : {"THE", "GAME ", "CAN'T", "PROGRAMMIN"}) list.Add(entry);
  EXPECT_EQ(RejectMark("THE", list), -1.0f);
  EXPECT_EQ(RejectMark("386", list), -386.0f);
  EXPECT_EQ(RejectMark("THEY", list), 0.0f);
  EXPECT_EQ(RejectMark("GAME", list), 0.0f);
  EXPECT_EQ(RejectMark("CANT", list), 0.0f);
  EXPECT_EQ(RejectMark("PROGRAMMIN", list), -1.0f);
  EXPECT_EQ(RejectMark("PROGRAMMING", list), 0.0f);
  // Entries above the count are not part of the list.
  list.Clear();
  for (const char* entry : {"THE", "GAME ", "CAN'T"}) list.Add(entry);
  EXPECT_EQ(RejectMark("PROGRAMMIN", list), 0.0f);
  EXPECT_EQ(RejectMark("THE", list), -1.0f);
}

// The verdicts of words as the walk gives them (no point, no hyphen) must
// be those of the reject mark as defined: every first byte with tails that
// make a number, an exponent alone, skipped characters or nothing.
TEST(ScreenWordsTest, VerdictsAreThoseOfTheRejectMarkForEveryFirstByte) {
  const std::vector<std::string> tails = {
      "",    "5",  "0", "E5", "D2", "X", " 7",     "\tE5", "\r0", "\n1",  "00E60",
      "99X", "+5", "D", "\t", "99", "%", "9X\tE5", "0+5",  "++5", "+\t5", std::string(450, '9')};
  RejectSet list;
  for (const char* entry : {"THE", "386", "E5", "\t1", "+", ""}) list.Add(entry);
  for (int c = 0; c < 256; c += 7) list.Add(std::string(1, static_cast<char>(c)) + "X");
  for (int c = 0; c < 256; ++c) {
    if (c == '.' || c == '-') continue;
    WordList words;
    std::vector<std::string> spellings;
    for (const std::string& tail : tails)
      spellings.push_back(std::string(1, static_cast<char>(c)) + tail);
    spellings.emplace_back();
    for (const std::string& spelling : spellings) words.words[words.count++] = spelling;
    ScreenWords(words, list);
    for (int j = 0; j < words.count; ++j) {
      const std::string word(words.words[j]);
      SCOPED_TRACE(testing::PrintToString(word));
      EXPECT_EQ(words.rejected[j], RejectMark(word, list) != 0.0f);
    }
  }
}

// Random descriptions through the walk, of the characters a number is made
// of: every word's verdict is the reject mark's.
TEST(ScreenWordsTest, RandomWordsOfTheWalkGetTheVerdictsOfTheirValue) {
  const std::string alphabet = "0000111999+-.+ \t\r\nEeDdXA%";
  std::mt19937 random(1994);
  const RejectSet no_rejects;
  for (int round = 0; round < 20000; ++round) {
    std::string description(random() % 24, ' ');
    for (char& c : description) c = alphabet[random() % alphabet.size()];
    WordList words;
    CollectWords(description, words);
    ScreenWords(words, no_rejects);
    for (int j = 0; j < words.count; ++j) {
      const std::string word(words.words[j]);
      ASSERT_EQ(words.rejected[j], RejectMark(word, no_rejects) != 0.0f)
          << testing::PrintToString(word);
    }
  }
}

// The words, verdicts and new keys of one description.
class ScreeningTest : public testing::Test {
 protected:
  void Derive(const std::string& description, const std::vector<std::string>& rejects) {
    rejects_.Clear();
    for (const std::string& reject : rejects) rejects_.Add(reject);
    CollectWords(description, words_);
    keys_ = ScreenWords(words_, rejects_);
  }

  std::vector<std::string> Words() const {
    return std::vector<std::string>(words_.words.begin(), words_.words.begin() + words_.count);
  }

  // One letter per word: x rejected, . kept.
  std::string Verdicts() const {
    std::string verdicts;
    for (int i = 0; i < words_.count; ++i) verdicts += words_.rejected[i] ? 'x' : '.';
    return verdicts;
  }

  std::vector<std::string> Keys() const {
    std::vector<std::string> keys;
    for (int i = 0; i < keys_.count; ++i) keys.emplace_back(keys_.keys[i]);
    return keys;
  }

  RejectSet rejects_;
  WordList words_;
  NewKeys keys_;
};

TEST_F(ScreeningTest, VerdictsAndKeys) {
  struct Case {
    std::string description;
    std::vector<std::string> rejects;
    std::vector<std::string> words;
    std::string verdicts;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"The best game for 486",
       {"THE", "FOR"},
       {"THE", "BEST", "GAME", "FOR", "486"},
       "x..xx",
       {"BEST", "GAME"}},
      {"- New version", {}, {"", "NEW", "VERSION"}, "...", {"NEW", "VERSION"}},
      {"alpha bravo charlie delta echo foxtrot golf hotel",
       {"ALPHA "},  // an entry with a trailing blank never matches
       {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO", "FOXTROT", "GOLF", "HOTEL"},
       "........",
       {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO", "FOXTROT"}},
      {"programming programmin programmings 0day",
       {"PROGRAMMIN"},
       {"PROGRAMMING", "PROGRAMMIN", "PROGRAMMINGS", "0DAY"},
       ".x..",
       {"PROGRAMMIN", "PROGRAMMIN", "0DAY"}},
      {"Can't stop won't stop",
       {"CAN'T", "WONT"},
       {"CANT", "STOP", "WONT"},
       "..x",
       {"CANT", "STOP"}},
      {"tenletters elevenchars",
       {},
       {"TENLETTERS", "ELEVENCHARS"},
       "..",
       {"TENLETTERS", "ELEVENCHAR"}},
      // No survivor: no key at all.
      {"386 the 1st for DOS",
       {"THE", "FOR", "DOS"},
       {"386", "THE", "1ST", "FOR", "DOS"},
       "xxxxx",
       {}},
      {"", {"THE", "FOR", "DOS"}, {""}, ".", {}},        // the empty word is kept, but is no key
      {"-- ? !", {"THE", "FOR", "DOS"}, {""}, ".", {}},  // the same word from punctuation alone
      // Seven words of ten characters: the seventh is not used.
      {"aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee ffffffffff gggggggggg",
       {},
       {"AAAAAAAAAA", "BBBBBBBBBB", "CCCCCCCCCC", "DDDDDDDDDD", "EEEEEEEEEE", "FFFFFFFFFF",
        "GGGGGGGGGG"},
       ".......",
       {"AAAAAAAAAA", "BBBBBBBBBB", "CCCCCCCCCC", "DDDDDDDDDD", "EEEEEEEEEE", "FFFFFFFFFF"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    Derive(c.description, c.rejects);
    // Screening gives verdicts and leaves the words as they are.
    EXPECT_EQ(Words(), c.words);
    EXPECT_EQ(Verdicts(), c.verdicts);
    EXPECT_EQ(Keys(), c.keys);
  }
}

TEST_F(ScreeningTest, KeysAreViewsIntoTheWords) {
  Derive("tenletters elevenchars", {});
  ASSERT_EQ(keys_.count, 2);
  EXPECT_EQ(keys_.keys[1].data(), words_.words[1].data());
  EXPECT_EQ(words_.words[1], "ELEVENCHARS");  // cut in the key, not in the list
}

TEST_F(ScreeningTest, VerdictsOfAnEarlierListDoNotCarryOver) {
  Derive("386 the 1st for DOS", {"THE", "FOR", "DOS"});
  Derive("zip arj lzh", {"THE", "FOR", "DOS"});
  EXPECT_EQ(Verdicts(), "...");
  EXPECT_EQ(Keys(), (std::vector<std::string>{"ZIP", "ARJ", "LZH"}));
}

}  // namespace
}  // namespace tamrix
