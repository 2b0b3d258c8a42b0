#include "keys/words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/reference_words.h"

namespace tamrix {
namespace {

// Copies the first `count` words into strings of their own, so the result outlives the list whose
// buffer the words point into.
std::vector<std::string> Listed(const WordList& list) {
  return std::vector<std::string>(list.words.begin(), list.words.begin() + list.count);
}

// The words by the one walk, checked against the plain forms.
std::vector<std::string> WordsOf(std::string description) {
  WordList list;
  CollectWords(description, list);
  // Strips in place, so it has to come after CollectWords, which takes the raw text. The failure
  // message below therefore shows the stripped description.
  StripPunctuation(description);
  WordList plain;
  CollectWordsPlain(description, plain);
  EXPECT_EQ(Listed(list), Listed(plain)) << "description \"" << description << "\"";
  return Listed(list);
}

TEST(WordsTest, DescriptionsGiveTheirWords) {
  struct Case {
    std::string description;
    std::vector<std::string> words;
  };
  const std::vector<Case> cases = {
      {"Hello, world - (rev. 2.1)", {"HELLO", "WORLD", "REV", "21"}},
      {"Disk 1 of 2", {"DISK", "1", "OF"}},
      {"a b c", {"A", "B"}},
      {"A", {"A"}},
      {"", {""}},
      {"- New version", {"", "NEW", "VERSION"}},
      {" ab", {"", "AB"}},
      {"  x", {""}},  // " x": the final one-character word is not taken
      {"the THE The", {"THE"}},
      // Repeats among words of one length and first letter.
      {"abc abd abc ABD aba abd", {"ABC", "ABD", "ABA"}},
      {"x's a/b", {"XS", "AB"}},
      {"one  two", {"ONE", "TWO"}},
      {"one two ", {"ONE", "TWO"}},
      {"one . two", {"ONE", "TWO"}},
      {"A\tB", {"A\tB"}},
      {"\"quoted\" 50% off_", {"\"QUOTED\"", "50%", "OFF_"}},
      {"caf\x82 \xe9t\xe9 zz", {"CAF\x82", "\xe9T\xe9", "ZZ"}},
      {"{[(*#^`&)]}:;!?", {""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WordsOf(c.description), c.words) << "description \"" << c.description << "\"";
  }
}

TEST(WordsTest, WordsAfterTheFiftiethDistinctOneAreIgnored) {
  std::string description;
  std::vector<std::string> expected;
  for (int i = 1; i <= 60; ++i) {
    // W1 comes back after every new word, and as a repeat it must not use up a place in the list.
    description += "w" + std::to_string(i) + " W1 ";
    if (i <= WordList::kCapacity) expected.push_back("W" + std::to_string(i));
  }
  EXPECT_EQ(WordsOf(description), expected);
}

TEST(WordsTest, CollectRefillsTheList) {
  WordList list;
  CollectWords("foo bar Foo baz qux", list);
  // FOO, BAR, BAZ and QUX: the second text repeats the last two, which must be listed again.
  ASSERT_EQ(list.count, 4);
  // The entries above the new count are stale and never make a word a repeat.
  CollectWords("baz quux qux", list);
  EXPECT_EQ(Listed(list), (std::vector<std::string>{"BAZ", "QUUX", "QUX"}));
  CollectWordsPlain("baz quux qux", list);
  EXPECT_EQ(Listed(list), (std::vector<std::string>{"BAZ", "QUUX", "QUX"}));
}

TEST(WordsTest, WarmListIsRefilledInPlace) {
  WordList list;
  std::string long_words;
  for (int i = 0; i < WordList::kCapacity; ++i) {
    // The number keeps the words distinct once the letters start over, as at 0 and 26, both runs
    // of a.
    long_words += std::string(40, static_cast<char>('a' + i % 26)) + std::to_string(i) + " ";
  }
  CollectWords(long_words, list);
  ASSERT_EQ(list.count, WordList::kCapacity);

  // Taken after the long fill, which needs over 2000 bytes, so the shorter text fits without the
  // buffer moving.
  const char* const buffer = list.spelled.data();
  CollectWords("Some other, shorter (text) here - and there", list);
  ASSERT_EQ(list.count, 7);
  EXPECT_EQ(list.spelled.data(), buffer) << "the words' buffer was reallocated";
  EXPECT_EQ(list.words[0].data(), buffer);
  EXPECT_EQ(Listed(list),
            (std::vector<std::string>{"SOME", "OTHER", "SHORTER", "TEXT", "HERE", "AND", "THERE"}));
}

}  // namespace
}  // namespace tamrix
