// The screening line and the "New Keys; " line of the panel, drawn from
// the words, verdicts and keys of a description as the file pass has them.

#include "run/panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bbs/reject_list.h"
#include "keys/screening.h"
#include "keys/words.h"
#include "support/memory_terminal.h"

namespace tamrix {
namespace {

class PanelTest : public testing::Test {
 protected:
  // From the top of a clear screen: the screening line, then the "New
  // Keys; " line, ended as the pass ends it once the keys are written.
  void Draw(const std::string& description, const std::vector<std::string>& rejects) {
    rejects_.Clear();
    for (const std::string& reject : rejects) rejects_.Add(reject);
    console_.ClearScreen();
    CollectWords(description, words_);
    const NewKeys keys = ScreenWords(words_, rejects_);
    ShowScreenedWords(console_, words_);
    ShowNewKeys(console_, keys);
    console_.EndLine();
  }

  std::string RowText(int row) const {
    std::string text;
    for (int column = 1; column <= kScreenColumns; ++column) {
      text += static_cast<char>(console_.CellAt(row, column).code);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  // One letter per cell up to the row's text end: W colour 15, g colour 8,
  // . colour 7 (all on black).
  std::string RowColours(int row) const {
    std::string colours;
    for (int column = 1; column <= static_cast<int>(RowText(row).size()); ++column) {
      const std::uint8_t attribute = console_.CellAt(row, column).attribute;
      colours += attribute == 0x0F ? 'W' : attribute == 0x08 ? 'g' : attribute == 0x07 ? '.' : '?';
    }
    return colours;
  }

  MemoryTerminal terminal_;
  Console console_{terminal_, terminal_};
  RejectList rejects_;
  WordList words_;
};

TEST_F(PanelTest, LinesAndColours) {
  struct Case {
    std::string description;
    std::vector<std::string> rejects;
    std::string screening;  // row 2
    std::string colours;
    std::string new_keys;  // row 4
  };
  const std::vector<Case> cases = {
      {"The best game for 486",
       {"THE", "FOR"},
       "     THE, BEST, GAME, FOR, 486",
       "WWWWWgggWWWWWWWWWWWWWWgggWWggg",
       "     New Keys; BEST GAME"},
      {"- New version",
       {},
       "     , NEW, VERSION",
       "WWWWWWWWWWWWWWWWWWW",
       "     New Keys; NEW VERSION"},
      {"alpha bravo charlie delta echo foxtrot golf hotel",
       {"ALPHA "},
       "     ALPHA, BRAVO, CHARLIE, DELTA, ECHO, FOXTROT, GOLF, HOTEL",
       std::string(61, 'W'),
       "     New Keys; ALPHA BRAVO CHARLIE DELTA ECHO FOXTROT"},
      {"programming programmin programmings 0day",
       {"PROGRAMMIN"},
       "     PROGRAMMING, PROGRAMMIN, PROGRAMMINGS, 0DAY",
       std::string(18, 'W') + std::string(10, 'g') + std::string(20, 'W'),
       "     New Keys; PROGRAMMIN PROGRAMMIN 0DAY"},
      {"Can't stop won't stop",
       {"CAN'T", "WONT"},
       "     CANT, STOP, WONT",
       "WWWWWWWWWWWWWWWWWgggg",
       "     New Keys; CANT STOP"},
      {"tenletters elevenchars",
       {},
       "     TENLETTERS, ELEVENCHARS",
       std::string(28, 'W'),
       "     New Keys; TENLETTERS ELEVENCHAR"},
      // Keys of the lengths the others leave out (each goes out with its
      // blank as one piece).
      {"a bb ccc dddddddd eeeeeeeee ff x",
       {},
       "     A, BB, CCC, DDDDDDDD, EEEEEEEEE, FF",
       std::string(40, 'W'),
       "     New Keys; A BB CCC DDDDDDDD EEEEEEEEE FF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    Draw(c.description, c.rejects);
    EXPECT_EQ(RowText(1), "");
    EXPECT_EQ(RowText(2), c.screening);
    EXPECT_EQ(RowColours(2), c.colours);
    EXPECT_EQ(RowText(3), "");
    EXPECT_EQ(RowText(4), c.new_keys);
    EXPECT_EQ(RowColours(4), std::string(c.new_keys.size(), '.'));
    EXPECT_EQ(console_.Row(), 5);
    EXPECT_EQ(console_.Column(), 1);
    EXPECT_EQ(console_.Foreground(), 7);
  }
}

TEST_F(PanelTest, NoSurvivorShowsTheLabelAlone) {
  struct Case {
    std::string description;
    std::string screening;
  };
  const std::vector<Case> cases = {
      {"386 the 1st for DOS", "     386, THE, 1ST, FOR, DOS"},
      {"", ""},        // the empty word shows as nothing, with no separator
      {"-- ? !", ""},  // the same word from punctuation alone
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    Draw(c.description, {"THE", "FOR", "DOS"});
    EXPECT_EQ(RowText(2), c.screening);
    EXPECT_EQ(console_.CellAt(2, 5).attribute, 0x0F);  // the indent
    EXPECT_EQ(RowText(4), "     New Keys;");
  }
}

TEST_F(PanelTest, AllRejectedWordsAreDarkWithSeparatorsBright) {
  Draw("386 the 1st for DOS", {"THE", "FOR", "DOS"});
  EXPECT_EQ(RowText(2), "     386, THE, 1ST, FOR, DOS");
  EXPECT_EQ(RowColours(2), "WWWWWgggWWgggWWgggWWgggWWggg");
}

TEST_F(PanelTest, EachWordAndEachKeyIsOnePieceOnTheScreen) {
  // Seven words of ten characters: the seventh does not fit behind the
  // sixth's separator and moves whole to the next row; it is shown but not
  // used. The sixth key, key and blank being one piece of 11 characters,
  // moves to the next row too.
  Draw("aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee ffffffffff gggggggggg", {});
  EXPECT_EQ(RowText(2),
            "     AAAAAAAAAA, BBBBBBBBBB, CCCCCCCCCC, DDDDDDDDDD, EEEEEEEEEE, FFFFFFFFFF,");
  EXPECT_EQ(RowText(3), "GGGGGGGGGG");
  EXPECT_EQ(RowText(4), "");
  EXPECT_EQ(RowText(5), "     New Keys; AAAAAAAAAA BBBBBBBBBB CCCCCCCCCC DDDDDDDDDD EEEEEEEEEE");
  EXPECT_EQ(RowText(6), "FFFFFFFFFF");
  EXPECT_EQ(console_.Row(), 7);
  EXPECT_EQ(console_.Column(), 1);
}

TEST(CapitaliseNameTest, AgreesWithALetterByLetterLoop) {
  // The name is lower-cased eight bytes at a time: names of every length
  // around those blocks, with bytes on both sides of A-Z and a-z and of 128
  // and above, and the space that makes the next letter upper case.
  const std::string bytes = "AZaz@[`{ \x80\xc1\xdaMx";
  const auto reference = [](std::string_view name) {
    std::string result(name);
    for (std::size_t i = 1; i < result.size(); ++i) {
      if (result[i] >= 'A' && result[i] <= 'Z') result[i] = static_cast<char>(result[i] + 32);
    }
    const std::size_t space = result.find(' ');
    if (space != std::string::npos && space + 1 < result.size() && result[space + 1] >= 'a' &&
        result[space + 1] <= 'z') {
      result[space + 1] = static_cast<char>(result[space + 1] - 32);
    }
    return result;
  };
  std::string result = "what an earlier name left";
  for (std::size_t length = 0; length <= 30; ++length) {
    for (std::size_t offset = 0; offset < bytes.size(); ++offset) {
      std::string name;
      for (std::size_t i = 0; i < length; ++i) name += bytes[(offset + i * 7) % bytes.size()];
      CapitaliseName(name, result);
      ASSERT_EQ(result, reference(name)) << testing::PrintToString(name);
    }
  }
  CapitaliseName("KAREN JONES", result);
  EXPECT_EQ(result, "Karen Jones");
  CapitaliseName("ANNA MARIA LEE", result);
  EXPECT_EQ(result, "Anna Maria lee");
}

}  // namespace
}  // namespace tamrix
