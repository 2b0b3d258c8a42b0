#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamrix {
namespace {

using Keys = std::vector<std::string>;

std::string Scan(int code) { return std::string{'\0', static_cast<char>(code)}; }

// Feeds the pieces one after the other, then lets the wait run out.
Keys Decode(const std::vector<std::string>& pieces) {
  KeyDecoder decoder;
  Keys keys;
  for (const std::string& piece : pieces) {
    decoder.Feed(piece);
    while (decoder.HasKey()) keys.push_back(decoder.Take());
  }
  decoder.Expire();
  while (decoder.HasKey()) keys.push_back(decoder.Take());
  return keys;
}

Keys Decode(const std::string& bytes) { return Decode(std::vector<std::string>{bytes}); }

std::string Show(const Keys& keys) {
  std::string out;
  for (const std::string& key : keys) {
    out += '[';
    for (unsigned char c : key) out += std::to_string(c) + ' ';
    out += ']';
  }
  return out;
}

struct Case {
  const char* what;
  std::string bytes;
  Keys keys;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> kCases = {
      {"letter", "a", {"a"}},
      {"capital P", "P", {"P"}},
      {"Enter is CR", "\r", {"\r"}},
      {"NUL is Ctrl-@", std::string(1, '\0'), {Scan(3)}},
      {"F1 SS3", "\x1bOP", {Scan(59)}},
      {"F1 rxvt", "\x1b[11~", {Scan(59)}},
      {"F1 Linux console", "\x1b[[A", {Scan(59)}},
      {"Ctrl-F1 CSI", "\x1b[1;5P", {Scan(59)}},
      {"F2 to F4 SS3", "\x1bOQ\x1bOR\x1bOS", {Scan(60), Scan(61), Scan(62)}},
      {"F5 Linux console", "\x1b[[E", {Scan(63)}},
      {"F5 to F10",
       "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~",
       {Scan(63), Scan(64), Scan(65), Scan(66), Scan(67), Scan(68)}},
      {"F11 F12", "\x1b[23~\x1b[24~", {Scan(133), Scan(134)}},
      {"Shift-F5", "\x1b[15;2~", {Scan(63)}},
      {"arrows CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", {Scan(72), Scan(80), Scan(77), Scan(75)}},
      {"arrows SS3", "\x1bOA\x1bOB\x1bOC\x1bOD", {Scan(72), Scan(80), Scan(77), Scan(75)}},
      {"Ctrl-Up", "\x1b[1;5A", {Scan(72)}},
      {"Home and End, all forms",
       "\x1b[H\x1bOH\x1b[1~\x1b[7~\x1b[F\x1bOF\x1b[4~\x1b[8~",
       {Scan(71), Scan(71), Scan(71), Scan(71), Scan(79), Scan(79), Scan(79), Scan(79)}},
      {"Ins Del PgUp PgDn",
       "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {Scan(82), Scan(83), Scan(73), Scan(81)}},
      {"Shift-Del", "\x1b[3;2~", {Scan(83)}},
      {"rxvt Ctrl-Del", "\x1b[3^", {Scan(83)}},
      {"rxvt Shift-Ins, then a letter", "\x1b[2$a", {Scan(82), "a"}},
      {"Shift-Tab", "\x1b[Z", {Scan(15)}},
      {"unknown CSI number", "\x1b[99~", {Scan(0)}},
      {"unknown CSI final", "\x1b[1;5y", {Scan(0)}},
      {"private CSI (a terminal's reply)", "\x1b[?1;2c", {Scan(0)}},
      {"CSI with an intermediate byte", "\x1b[2 q", {Scan(0)}},
      {"unknown SS3", "\x1bOz", {Scan(0)}},
      {"keypad digit SS3", "\x1bOq", {"1"}},
      {"sequence cut short by ESC", "\x1b[1\x1b[A", {Scan(0), Scan(72)}},
      {"Alt+x", "\x1bx", {Scan(0)}},
      {"Alt+P is not P", "\x1bP", {Scan(0)}},
      {"Alt+Up", "\x1b\x1b[A", {Scan(72)}},
      {"Alt+ESC", "\x1b\x1b", {Scan(0)}},
      {"Alt+ESC, then a letter", "\x1b\x1bq", {Scan(0), "q"}},
      {"lone ESC", "\x1b", {"\x1b"}},
      {"ESC [ left alone", "\x1b[", {Scan(0)}},
      {"partial CSI left alone is one key", "\x1b[1;5", {Scan(0)}},
      {"UTF-8 with a CP437 code", "\xc3\xa9", {"\x82"}},
      {"UTF-8 box drawing", "\xe2\x94\x80", {"\xc4"}},
      {"UTF-8 smiling face", "\xe2\x98\xba", {"\x01"}},
      {"UTF-8 without a CP437 code", "\xe2\x82\xac", {Scan(0)}},
      {"four-byte UTF-8", "\xf0\x9f\x98\x80", {Scan(0)}},
      {"byte that is not UTF-8", "\xff", {Scan(0)}},
      {"broken UTF-8 then a letter", "\xc3!", {Scan(0), "!"}},
      {"UTF-8 cut off at the end", "\xe2\x94", {Scan(0)}},
  };
  return kCases;
}

TEST(KeyDecoderTest, DecodesEveryForm) {
  for (const Case& c : Cases()) {
    EXPECT_EQ(Show(Decode(c.bytes)), Show(c.keys)) << c.what;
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
      ASSERT_EQ(Show(split), Show(whole)) << "split at " << i << " and " << j;
    }
  }
  std::vector<std::string> single;
  for (char c : stream) single.emplace_back(1, c);
  EXPECT_EQ(Show(Decode(single)), Show(whole));
}

TEST(KeyDecoderTest, F1IsNeverTheLetterP) {
  for (const char* f1 : {"\x1bOP", "\x1b[11~", "\x1b[[A", "\x1b[1;2P"}) {
    const std::string bytes = f1;
    for (std::size_t i = 1; i < bytes.size(); ++i) {
      const Keys keys = Decode({bytes.substr(0, i), bytes.substr(i)});
      EXPECT_EQ(Show(keys), Show({Scan(59)})) << "split at " << i;
    }
  }
}

TEST(KeyDecoderTest, HoldsAPossibleSequenceUntilTheWaitRunsOut) {
  KeyDecoder decoder;
  decoder.Feed("a\x1b");
  EXPECT_EQ(decoder.Take(), "a");
  EXPECT_TRUE(decoder.Partial());
  EXPECT_FALSE(decoder.HasKey());
  decoder.Feed("O");
  EXPECT_FALSE(decoder.HasKey());

  decoder.Expire();  // ESC O without a final byte: Alt+O, not O
  EXPECT_FALSE(decoder.Partial());
  EXPECT_EQ(decoder.Take(), Scan(0));
  EXPECT_EQ(decoder.Take(), "");

  decoder.Feed("\x1b");
  decoder.Expire();
  decoder.Feed("P");  // came after the wait: ESC, then the letter
  EXPECT_EQ(decoder.Take(), "\x1b");
  EXPECT_EQ(decoder.Take(), "P");
}

TEST(KeyDecoderTest, AnEndlessSequenceIsNotHeldWithoutBound) {
  KeyDecoder decoder;
  decoder.Feed("\x1b[" + std::string(1000, '1'));
  EXPECT_TRUE(decoder.HasKey());
  EXPECT_EQ(decoder.Take(), Scan(0));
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
  EXPECT_EQ(source.Take(), "a");
  EXPECT_TRUE(source.Partial());
  EXPECT_FALSE(source.HasKey());
  source.End();
  EXPECT_FALSE(source.Reading());
  EXPECT_EQ(source.Take(), Scan(0));  // the sequence begun, one key without a character
  EXPECT_EQ(source.Take(), "");
}

TEST(KeySourceTest, WholeKeysComeInTheOrderAdded) {
  KeySource source(true, false);
  source.Add(Scan(59));
  source.Add("p");
  EXPECT_EQ(source.Waiting(), 2U);
  EXPECT_EQ(source.Take(), Scan(59));
  EXPECT_EQ(source.Take(), "p");
  EXPECT_EQ(source.Waiting(), 0U);
  EXPECT_FALSE(source.HasKey());
}

}  // namespace
}  // namespace tamrix
