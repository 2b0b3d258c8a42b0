// CollectWords strips, cuts, upper-cases and notes the bytes below 32 in one
// walk over the description; here it is held against the plain forms
// (StripPunctuation, then CollectWordsPlain) and the reference loops
// (support/reference_words.h), over texts of every byte value, runs of
// spaces and punctuation, and word counts around the list's capacity.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "keys/words.h"
#include "support/reference_words.h"

namespace tamrix {
namespace {

std::vector<std::string> Listed(const WordList& list) {
  return std::vector<std::string>(list.words.begin(), list.words.begin() + list.count);
}

TEST(WordsBulkTest, TheOneWalkAgreesWithThePlainForms) {
  std::mt19937 random(297);
  // Short words, so that spaces and punctuation fall next to each other
  // often, the letters around a-z and A-Z, and bytes of 128 and above.
  const std::string edges = std::string(kPunctuation) + "`az{@AZ[\x80\xe1\xfa\xff\t\a";
  const std::vector<int> lengths = {0, 1, 2, 3, 7, 8, 9, 63, 140, 222, 255, 300};
  WordList list;  // warm, refilled every round
  for (int round = 0; round < 6000; ++round) {
    const int length = round < static_cast<int>(lengths.size() * 20)
                           ? lengths[round % lengths.size()]
                           : static_cast<int>(random() % 320);
    // Many one-letter words in some rounds, so that the list fills up.
    const unsigned space_odds = round % 3 == 0 ? 2 : 8;
    std::string text;
    for (int i = 0; i < length; ++i) {
      const unsigned pick = random() % space_odds;
      text += pick == 0  ? ' '
              : pick < 3 ? edges[random() % edges.size()]
                         : static_cast<char>(random() % 256);
    }
    CollectWords(text, list);
    std::string stripped = text;
    StripPunctuation(stripped);
    ASSERT_EQ(stripped, ReferenceStrip(text)) << "text of " << text.size() << " bytes";
    WordList plain;
    CollectWordsPlain(stripped, plain);
    ASSERT_EQ(Listed(list), Listed(plain)) << "text of " << text.size() << " bytes";
    ASSERT_EQ(Listed(list), ReferenceWords(stripped)) << "text of " << text.size() << " bytes";
    const bool glyphs = std::none_of(text.begin(), text.end(),
                                     [](char c) { return static_cast<unsigned char>(c) < 32; });
    // Sure when it says so; exact unless the list filled up.
    if (list.glyphs_only) {
      ASSERT_TRUE(glyphs) << "text of " << text.size() << " bytes";
    }
    if (list.count < WordList::kCapacity) {
      ASSERT_EQ(list.glyphs_only, glyphs) << "text of " << text.size() << " bytes";
    }
  }
}

TEST(WordsBulkTest, StrippingAgreesWithTheDeletionLoops) {
  // Plain runs of every length between bytes that are dropped, runs of
  // spaces, and bytes of every value.
  std::mt19937 random(4242);
  const std::string plain = "aZ09 \x80\xff";
  const std::string other = std::string(kPunctuation) + "  \t\"%@_~\x1f";
  for (int round = 0; round < 6000; ++round) {
    std::string text;
    const std::size_t length = round < 300 ? static_cast<std::size_t>(round) : random() % 240;
    while (text.size() < length) {
      const unsigned pick = random() % 16;
      if (pick < 2) {
        text += other[random() % other.size()];
      } else if (pick < 3) {
        text += static_cast<char>(random() % 256);
      } else if (pick < 4) {
        text += std::string(random() % 20, plain[random() % plain.size()]);
      } else {
        text += plain[random() % plain.size()];
      }
    }
    const std::string expected = ReferenceStrip(text);
    std::string in_place = text;
    StripPunctuation(in_place);
    ASSERT_EQ(in_place, expected) << "text of " << text.size() << " bytes";
  }
}

TEST(WordsBulkTest, UpperCasingChangesOnlyTheLettersAToZ) {
  // One word of every byte value but the space and the punctuation.
  std::string all;
  for (int c = 0; c < 256; ++c) {
    if (c != ' ' && kPunctuation.find(static_cast<char>(c)) == std::string_view::npos) {
      all += static_cast<char>(c);
    }
  }
  std::string expected;
  for (char c : all) expected += ReferenceUpper(c);
  WordList list;
  CollectWords(all + " x", list);
  ASSERT_EQ(list.count, 1);
  EXPECT_EQ(list.words[0], expected);
  EXPECT_FALSE(list.glyphs_only);
  CollectWords("a\x7f\x80\xff bc", list);
  EXPECT_TRUE(list.glyphs_only);
}

}  // namespace
}  // namespace tamrix
