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

// Where the bytes of a random text come from: each piece by its weight, a
// run of 1 to `longest_run` copies of one of its bytes (of any value when
// `bytes` is empty).
struct Piece {
  std::string bytes;
  unsigned weight;
  unsigned longest_run = 1;
};

struct TextCase {
  const char* name;
  std::vector<Piece> alphabet;
  std::vector<std::size_t> lengths;  // the first rounds' lengths in turn, `cycles` times over
  std::size_t cycles;
  std::size_t longest;  // then lengths from 0 to this
  std::size_t rounds;
  unsigned seed;
};

class RandomTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(RandomTextTest, TheOneWalkAgreesWithThePlainFormsAndTheLoops) {
  const TextCase& c = GetParam();
  std::mt19937 random(c.seed);
  unsigned total = 0;
  for (const Piece& piece : c.alphabet) total += piece.weight;
  const std::size_t first_rounds = c.lengths.size() * c.cycles;
  WordList list;  // warm, refilled every round
  for (std::size_t round = 0; round < c.rounds; ++round) {
    const std::size_t length =
        round < first_rounds ? c.lengths[round % c.lengths.size()] : random() % (c.longest + 1);
    std::string text;
    while (text.size() < length) {
      unsigned pick = random() % total;
      auto piece = c.alphabet.begin();
      while (pick >= piece->weight) pick -= (piece++)->weight;
      const char byte = piece->bytes.empty() ? static_cast<char>(random() % 256)
                                             : piece->bytes[random() % piece->bytes.size()];
      text.append(piece->longest_run > 1 ? 1 + random() % piece->longest_run : 1, byte);
    }
    text.resize(length);
    auto shown = [&] {
      return "round " + std::to_string(round) + ", text " + ::testing::PrintToString(text);
    };

    std::string stripped = text;
    StripPunctuation(stripped);
    ASSERT_EQ(stripped, ReferenceStrip(text)) << shown();
    WordList plain;
    CollectWordsPlain(stripped, plain);
    ASSERT_EQ(Listed(plain), ReferenceWords(stripped)) << shown();
    CollectWords(text, list);
    ASSERT_EQ(Listed(list), Listed(plain)) << shown();
    const bool glyphs = std::none_of(text.begin(), text.end(),
                                     [](char b) { return static_cast<unsigned char>(b) < 32; });
    // Sure when it says so; exact unless the list filled up.
    if (list.glyphs_only) {
      ASSERT_TRUE(glyphs) << shown();
    }
    if (list.count < WordList::kCapacity) {
      ASSERT_EQ(list.glyphs_only, glyphs) << shown();
    }
  }
}

// The lengths at the edges of short words, of a byte, and of a description.
const std::vector<std::size_t> kEdgeLengths = {0, 1, 2, 3, 7, 8, 9, 63, 140, 222, 255, 300};

std::vector<std::size_t> UpTo(std::size_t count) {
  std::vector<std::size_t> lengths(count);
  for (std::size_t i = 0; i < count; ++i) lengths[i] = i;
  return lengths;
}

// Short words, so that spaces and punctuation fall next to each other
// often, the letters around a-z and A-Z, and bytes of 128 and above.
const std::string kEdges = std::string(kPunctuation) + "`az{@AZ[\x80\xe1\xfa\xff\t\a";

INSTANTIATE_TEST_SUITE_P(
    Alphabets, RandomTextTest,
    ::testing::Values(
        // Letters, spaces and every set character alike, so that runs of
        // spaces and punctuation between spaces come up often.
        TextCase{"PunctuationAndSpaces",
                 {{std::string(kPunctuation) + "     aZ9\t\"%\xb0", 1}},
                 {},
                 0,
                 60,
                 20000,
                 4711},
        TextCase{"EveryByteWithEdgesAndSpaces",
                 {{" ", 1}, {kEdges, 2}, {"", 5}},
                 kEdgeLengths,
                 13,
                 319,
                 4000,
                 297},
        // Many one-letter words, so that the list fills up.
        TextCase{"EdgesAndSpacesAlone", {{" ", 1}, {kEdges, 1}}, kEdgeLengths, 7, 319, 2000, 298},
        // Plain runs of every length between bytes that are dropped, runs of
        // spaces, and bytes of every value.
        TextCase{"PlainRunsBetweenDroppedBytes",
                 {{std::string(kPunctuation) + "  \t\"%@_~\x1f", 2},
                  {"", 1},
                  {"aZ09 \x80\xff", 1, 19},
                  {"aZ09 \x80\xff", 12}},
                 UpTo(300),
                 1,
                 239,
                 6000,
                 4242}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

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
