#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/key_letter.h"

namespace tamrix {
namespace {

// Keys written one letter each, as Letter writes them.
using Keys = std::string;

// Feeds the pieces one after the other, then lets the wait run out.
Keys Decode(const std::vector<std::string>& pieces) {
  KeyDecoder decoder;
  Keys keys;
  for (const std::string& piece : pieces) {
    decoder.Feed(piece);
    while (decoder.HasKey()) keys += Letter(decoder.Take());
  }
  decoder.Expire();
  while (decoder.HasKey()) keys += Letter(decoder.Take());
  return keys;
}

Keys Decode(const std::string& bytes) { return Decode(std::vector<std::string>{bytes}); }

struct Case {
  const char* what;
  std::string bytes;
  Keys keys;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> kCases = {
      {"letter", "a", "."},
      {"capital P", "P", "P"},
      {"small p", "p", "P"},
      {"Space", " ", "S"},
      {"P and Space after a key", "\x1b[11~P\x1bOA ", ".P.S"},
      {"Alt+Space is not Space", "\x1b ", "."},
      {"Enter is CR", "\r", "."},
      {"NUL is Ctrl-@", std::string(1, '\0'), "."},
      {"F1 SS3", "\x1bOP", "."},
      {"F1 rxvt", "\x1b[11~", "."},
      {"F1 Linux console", "\x1b[[A", "."},
      {"Ctrl-F1 CSI", "\x1b[1;5P", "."},
      {"F2 to F4 SS3", "\x1bOQ\x1bOR\x1bOS", "..."},
      {"F5 Linux console", "\x1b[[E", "."},
      {"F5 to F10", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", "......"},
      {"F11 F12", "\x1b[23~\x1b[24~", ".."},
      {"Shift-F5", "\x1b[15;2~", "."},
      {"arrows CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", "...."},
      {"arrows SS3", "\x1bOA\x1bOB\x1bOC\x1bOD", "...."},
      {"Ctrl-Up", "\x1b[1;5A", "."},
      {"Home and End, all forms", "\x1b[H\x1bOH\x1b[1~\x1b[7~\x1b[F\x1bOF\x1b[4~\x1b[8~",
       "........"},
      {"Ins Del PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", "...."},
      {"Shift-Del", "\x1b[3;2~", "."},
      {"rxvt Ctrl-Del", "\x1b[3^", "."},
      {"rxvt Shift-Ins, then a letter", "\x1b[2$a", ".."},
      {"Shift-Tab", "\x1b[Z", "."},
      {"unknown CSI number", "\x1b[99~", "."},
      {"unknown CSI final", "\x1b[1;5y", "."},
      {"private CSI (a terminal's reply)", "\x1b[?1;2c", "."},
      {"CSI with an intermediate byte", "\x1b[2 q", "."},
      {"unknown SS3", "\x1bOz", "."},
      {"keypad digit SS3", "\x1bOq", "."},
      {"sequence cut short by ESC", "\x1b[1\x1b[A", ".."},
      {"Alt+x", "\x1bx", "."},
      {"Alt+P is not P", "\x1bP", "."},
      {"Alt+Up", "\x1b\x1b[A", "."},
      {"Alt+ESC", "\x1b\x1b", "."},
      {"Alt+ESC, then a letter", "\x1b\x1bq", ".."},
      {"lone ESC", "\x1b", "."},
      {"ESC [ left alone", "\x1b[", "."},
      {"partial CSI left alone is one key", "\x1b[1;5", "."},
      {"UTF-8 with a CP437 code", "\xc3\xa9", "."},
      {"UTF-8 box drawing", "\xe2\x94\x80", "."},
      {"UTF-8 smiling face", "\xe2\x98\xba", "."},
      {"UTF-8 without a CP437 code", "\xe2\x82\xac", "."},
      {"four-byte UTF-8", "\xf0\x9f\x98\x80", "."},
      {"byte that is not UTF-8", "\xff", "."},
      {"broken UTF-8 then a letter", "\xc3!", ".."},
      {"UTF-8 cut off at the end", "\xe2\x94", "."},
  };
  return kCases;
}

TEST(KeyDecoderTest, DecodesEveryForm) {
  for (const Case& c : Cases()) {
    EXPECT_EQ(Decode(c.bytes), c.keys) << c.what;
  }
}

// However the bytes are split between reads, the keys are the same as when
// they come at once; the wait only runs out at the true end.
TEST(KeyDecoderTest, KeysDoNotDependOnHowTheInputIsSplit) {
  // Every form above, back to back: whatever they mean together, it must
  // not depend on the split.
  std::string stream;
  for (const Case& c : Cases()) stream += c.bytes;
  stream += "\x1b";
  const Keys whole = Decode(stream);
  ASSERT_GT(whole.size(), 40u);

  for (std::size_t i = 0; i <= stream.size(); ++i) {
    for (std::size_t j = i; j <= stream.size(); ++j) {
      const Keys split = Decode({stream.substr(0, i), stream.substr(i, j - i), stream.substr(j)});
      ASSERT_EQ(split, whole) << "split at " << i << " and " << j;
    }
  }
  std::vector<std::string> single;
  for (char c : stream) single.emplace_back(1, c);
  EXPECT_EQ(Decode(single), whole);
}

TEST(KeyDecoderTest, F1IsNeverTheLetterP) {
  for (const char* f1 : {"\x1bOP", "\x1b[11~", "\x1b[[A", "\x1b[1;2P"}) {
    const std::string bytes = f1;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
      const Keys keys = Decode({bytes.substr(0, i), bytes.substr(i)});
      EXPECT_EQ(keys, ".") << "split at " << i;
    }
  }
}

TEST(KeyDecoderTest, HoldsAPossibleSequenceUntilTheWaitRunsOut) {
  KeyDecoder decoder;
  decoder.Feed("a\x1b");
  EXPECT_EQ(decoder.Take(), Key::kOther);  // a
  EXPECT_TRUE(decoder.Partial());
  EXPECT_FALSE(decoder.HasKey());
  decoder.Feed("O");
  EXPECT_FALSE(decoder.HasKey());

  decoder.Expire();  // ESC O without a final byte: Alt+O, not O
  EXPECT_FALSE(decoder.Partial());
  EXPECT_EQ(decoder.Take(), Key::kOther);
  EXPECT_EQ(decoder.Take(), Key::kNone);

  decoder.Feed("\x1b");
  decoder.Expire();
  decoder.Feed("P");                       // came after the wait: ESC, then the letter
  EXPECT_EQ(decoder.Take(), Key::kOther);  // ESC
  EXPECT_EQ(decoder.Take(), Key::kPause);
}

TEST(KeyDecoderTest, AnEndlessSequenceIsNotHeldWithoutBound) {
  KeyDecoder decoder;
  decoder.Feed("\x1b[" + std::string(1000, '1'));
  EXPECT_TRUE(decoder.HasKey());
  EXPECT_EQ(decoder.Take(), Key::kOther);
  // Whatever follows the cut is decoded afresh, never lost in the decoder.
  int keys = 1;
  decoder.Expire();
  while (decoder.HasKey()) {
    decoder.Take();
    ++keys;
  }
  EXPECT_GT(keys, 900);
}

// Where the keys come from, on every host.
struct SourceCase {
  const char* name;
  bool input_is_terminal;
  bool keys_from_stdin;
  bool none;
  bool script;
};

class KeySourceChoiceTest : public ::testing::TestWithParam<SourceCase> {};

TEST_P(KeySourceChoiceTest, TerminalFirstThenTheOptionElseNone) {
  const SourceCase& c = GetParam();
  const KeySource source(c.input_is_terminal, c.keys_from_stdin);
  EXPECT_EQ(source.None(), c.none);
  EXPECT_EQ(source.Script(), c.script);
  EXPECT_EQ(source.Reading(), !c.none);
}

const SourceCase kSourceCases[] = {
    {"Terminal", true, false, false, false},
    {"TerminalEvenWithTheOption", true, true, false, false},
    {"ScriptByTheOption", false, true, false, true},
    {"NoneWithoutTheOption", false, false, true, false},
};

INSTANTIATE_TEST_SUITE_P(Sources, KeySourceChoiceTest, ::testing::ValuesIn(kSourceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeySourceTest, TheEndOfTheInputTakesAKeyBegunAsItStandsAndReadsNoMore) {
  KeySource source(false, true);
  source.Feed("a\x1b[1");
  EXPECT_EQ(source.Take(), Key::kOther);  // a
  EXPECT_TRUE(source.Partial());
  EXPECT_FALSE(source.HasKey());
  source.End();
  EXPECT_FALSE(source.Reading());
  EXPECT_EQ(source.Take(), Key::kOther);  // the sequence begun, one key
  EXPECT_EQ(source.Take(), Key::kNone);
}

TEST(KeySourceTest, WholeKeysComeInTheOrderAdded) {
  KeySource source(true, false);
  source.Add(Key::kOther);
  source.Add(Key::kPause);
  EXPECT_EQ(source.Waiting(), 2U);
  EXPECT_EQ(source.Take(), Key::kOther);
  EXPECT_EQ(source.Take(), Key::kPause);
  EXPECT_EQ(source.Waiting(), 0U);
  EXPECT_FALSE(source.HasKey());
}

}  // namespace
}  // namespace tamrix
