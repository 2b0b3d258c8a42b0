// Word extraction reads eight bytes at a time (spaces, upper-casing) and
// upper-cases a text of up to 256 characters in one go, longer ones word by
// word. Here both are held against the reference loop, one byte at a time
// (support/reference_words.h), over texts of every byte value and of lengths
// on both sides of those limits.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "keys/words.h"
#include "support/reference_words.h"

namespace tamrix {
namespace {

TEST(WordsBulkTest, EveryByteValueAndLengthAgreesWithAByteLoop) {
  std::mt19937 random(297);
  // Short words (so that spaces fall at every offset of an eight-byte
  // block), the letters around a-z and A-Z, and bytes of 128 and above.
  const std::string edges = "`az{@AZ[\x80\xe1\xfa\xff";
  const std::vector<int> lengths = {0, 1, 2, 7, 8, 9, 15, 16, 17, 63, 222, 255, 256, 257, 300};
  for (int round = 0; round < 4000; ++round) {
    const int length = round < static_cast<int>(lengths.size() * 20)
                           ? lengths[round % lengths.size()]
                           : static_cast<int>(random() % 320);
    std::string text;
    for (int i = 0; i < length; ++i) {
      const unsigned pick = random() % 8;
      text += pick < 2   ? ' '
              : pick < 4 ? edges[random() % edges.size()]
                         : static_cast<char>(random() % 256);
    }
    WordList list;
    CollectWords(text, list);
    const std::vector<std::string> got(list.words.begin(), list.words.begin() + list.count);
    ASSERT_EQ(got, ReferenceWords(text)) << "text of " << text.size() << " bytes";
    // Against the plain form in the source, also appending to a list that
    // holds words already.
    WordList plain;
    CollectWordsPlain(text, plain);
    ASSERT_EQ(std::vector<std::string>(plain.words.begin(), plain.words.begin() + plain.count),
              got);
    const std::string more = text.substr(text.size() / 3);
    CollectWords(more, list);
    CollectWordsPlain(more, plain);
    ASSERT_EQ(plain.count, list.count);
    for (int i = 0; i < list.count; ++i) ASSERT_EQ(plain.words[i], list.words[i]);
    // The words listed before still read as they did, the buffer grown or not.
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(list.words[i], got[i]);
  }
}

TEST(WordsBulkTest, StrippingAgreesWithTheDeletionLoops) {
  // Stripping into another string stores eight bytes at a time and takes a
  // byte that may be dropped, or a space after a space, alone; in place it
  // is the plain byte loop that defines it. Texts of plain runs of every
  // length between such bytes, of every byte value, and of lengths around
  // the blocks, both ways, against each other and the deletion loops.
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
    std::string copied;
    StripPunctuation(text, copied);
    ASSERT_EQ(copied, expected) << "text of " << text.size() << " bytes, copied";
  }
}

TEST(WordsBulkTest, UpperCasingChangesOnlyTheLettersAToZ) {
  // One word of every byte value but the space: 255 bytes are upper-cased
  // with the whole text, 510 (two of them) word by word.
  std::string all;
  for (int c = 0; c < 256; ++c) {
    if (c != ' ') all += static_cast<char>(c);
  }
  std::string expected;
  for (char c : all) expected += ReferenceUpper(c);
  for (const std::string& word : {all, all + all}) {
    WordList list;
    CollectWords(word + " x", list);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.words[0], word.size() == all.size() ? expected : expected + expected);
  }
}

}  // namespace
}  // namespace tamrix
