#include "keys/screening.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "support/memory_file_system.h"
#include "support/memory_terminal.h"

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
  const RejectList no_rejects;
  for (const auto& c : cases) {
    EXPECT_EQ(LeadingNumericValue(c.word), c.value) << "word \"" << c.word << "\"";
    const float mark = RejectMark(c.word, no_rejects);
    EXPECT_FALSE(std::isnan(mark)) << "word \"" << c.word << "\"";
    EXPECT_EQ(mark != 0.0f, c.rejected) << "word \"" << c.word << "\"";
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
  RejectList list;
  list.count = 4;
  list.entries[0] = "THE";
  list.entries[1] = "GAME ";
  list.entries[2] = "CAN'T";
  list.entries[3] = "PROGRAMMIN";
  EXPECT_EQ(RejectMark("THE", list), -1.0f);
  EXPECT_EQ(RejectMark("386", list), -386.0f);
  EXPECT_EQ(RejectMark("THEY", list), 0.0f);
  EXPECT_EQ(RejectMark("GAME", list), 0.0f);
  EXPECT_EQ(RejectMark("CANT", list), 0.0f);
  EXPECT_EQ(RejectMark("PROGRAMMIN", list), -1.0f);
  EXPECT_EQ(RejectMark("PROGRAMMING", list), 0.0f);
  // Entries above the count are not part of the list.
  list.count = 3;
  EXPECT_EQ(RejectMark("PROGRAMMIN", list), 0.0f);
}

// The bytes of a key slot as the BBS stores it.
std::string Slot(const std::string& key) {
  return std::string(1, static_cast<char>(key.size())) + key + std::string(10 - key.size(), ' ');
}

class ScreeningTest : public testing::Test {
 protected:
  static constexpr const char* kPath = "C:\\BBS\\ALLFILES.DAT";

  // Record 1 in use with `description` (when it fits before the key slots)
  // and the old keys OLD1 to OLD6, record 2 after it; then the derivation of
  // record 1's keys from `description`.
  void Run(const std::string& description, const std::vector<std::string>& rejects) {
    record_.assign(297, '\0');
    for (int i = 0; i < 297; ++i) record_[i] = static_cast<char>(i * 7 + 3);
    record_[0] = 0;
    record_[8] = 5;
    record_.replace(9, 5, "A.ZIP");
    if (description.size() <= 70) {
      record_[74] = static_cast<char>(description.size());
      record_.replace(75, description.size(), description);
    }
    for (int slot = 1; slot <= 6; ++slot) {
      record_.replace(134 + 11 * slot, 11, Slot("OLD" + std::to_string(slot)));
    }
    files_.Put(kPath, record_ + std::string(297, 'x'));
    BbsConfig config;
    config.FileDbDir = "C:\\BBS\\";
    db_ = FileDatabase{};
    OpenFileDatabase(files_, "C:\\BBS\\", config, db_);
    ReadRecord(db_, 1);
    log_start_ = files_.log().size();

    rejects_.count = static_cast<int>(rejects.size());
    for (std::size_t i = 0; i < rejects.size(); ++i) rejects_.entries[i] = rejects[i];

    console_.ClearScreen();
    std::string text = description;
    StripPunctuation(text);
    words_.count = 0;
    CollectWords(text, words_);
    ScreenWords(words_, rejects_, console_);
    AssignKeys(words_, db_, 1, console_);
    CloseFileDatabase(db_);
  }

  std::string RowText(int row) const {
    std::string text;
    for (int column = 1; column <= kScreenColumns; ++column) {
      text += static_cast<char>(console_.cell(row, column).code);
    }
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  // One letter per cell up to the row's text end: W colour 15, g colour 8,
  // . colour 7 (all on black).
  std::string RowColours(int row) const {
    std::string colours;
    for (int column = 1; column <= static_cast<int>(RowText(row).size()); ++column) {
      const std::uint8_t attribute = console_.cell(row, column).attribute;
      colours += attribute == 0x0F ? 'W' : attribute == 0x08 ? 'g' : attribute == 0x07 ? '.' : '?';
    }
    return colours;
  }

  // Record 1 as the file now holds it.
  std::string Record() const { return files_.Get(kPath).value().substr(0, 297); }

  std::string Slots() const { return Record().substr(145, 66); }

  // Writes since record 1 was read; each must be the whole of record 1.
  int Writes() const {
    int writes = 0;
    for (std::size_t i = log_start_; i < files_.log().size(); ++i) {
      const auto& entry = files_.log()[i];
      if (entry.op != MemoryFileSystem::Op::kWrite) continue;
      ++writes;
      EXPECT_EQ(entry.offset, 0u);
      EXPECT_EQ(entry.size, 297u);
    }
    return writes;
  }

  MemoryTerminal terminal_;
  Console console_{terminal_, terminal_};
  MemoryFileSystem files_;
  FileDatabase db_;
  RejectList rejects_;
  WordList words_;
  std::string record_;
  std::size_t log_start_ = 0;
};

TEST_F(ScreeningTest, LinesColoursAndKeys) {
  struct Case {
    std::string description;
    std::vector<std::string> rejects;
    std::string screening;  // row 2
    std::string colours;
    std::string new_keys;  // row 4
    std::vector<std::string> slots;
  };
  const std::vector<Case> cases = {
      {"The best game for 486",
       {"THE", "FOR"},
       "     THE, BEST, GAME, FOR, 486",
       "WWWWWgggWWWWWWWWWWWWWWgggWWggg",
       "     New Keys; BEST GAME",
       {"BEST", "GAME"}},
      {"- New version",
       {},
       "     , NEW, VERSION",
       "WWWWWWWWWWWWWWWWWWW",
       "     New Keys; NEW VERSION",
       {"NEW", "VERSION"}},
      {"alpha bravo charlie delta echo foxtrot golf hotel",
       {"ALPHA "},  // an entry with a trailing blank never matches
       "     ALPHA, BRAVO, CHARLIE, DELTA, ECHO, FOXTROT, GOLF, HOTEL",
       std::string(61, 'W'),
       "     New Keys; ALPHA BRAVO CHARLIE DELTA ECHO FOXTROT",
       {"ALPHA", "BRAVO", "CHARLIE", "DELTA", "ECHO", "FOXTROT"}},
      {"programming programmin programmings 0day",
       {"PROGRAMMIN"},
       "     PROGRAMMING, PROGRAMMIN, PROGRAMMINGS, 0DAY",
       std::string(18, 'W') + std::string(10, 'g') + std::string(20, 'W'),
       "     New Keys; PROGRAMMIN PROGRAMMIN 0DAY",
       {"PROGRAMMIN", "PROGRAMMIN", "0DAY"}},
      {"Can't stop won't stop",
       {"CAN'T", "WONT"},
       "     CANT, STOP, WONT",
       "WWWWWWWWWWWWWWWWWgggg",
       "     New Keys; CANT STOP",
       {"CANT", "STOP"}},
      {"tenletters elevenchars",
       {},
       "     TENLETTERS, ELEVENCHARS",
       std::string(28, 'W'),
       "     New Keys; TENLETTERS ELEVENCHAR",
       {"TENLETTERS", "ELEVENCHAR"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    Run(c.description, c.rejects);
    EXPECT_EQ(RowText(1), "");
    EXPECT_EQ(RowText(2), c.screening);
    EXPECT_EQ(RowColours(2), c.colours);
    EXPECT_EQ(RowText(3), "");
    EXPECT_EQ(RowText(4), c.new_keys);
    EXPECT_EQ(RowColours(4), std::string(c.new_keys.size(), '.'));
    EXPECT_EQ(console_.row(), 5);
    EXPECT_EQ(console_.column(), 1);
    EXPECT_EQ(console_.foreground(), 7);

    std::string slots;
    for (const auto& key : c.slots) slots += Slot(key);
    for (std::size_t slot = c.slots.size() + 1; slot <= 6; ++slot) {
      slots += Slot("OLD" + std::to_string(slot));
    }
    EXPECT_EQ(Slots(), slots);
    std::string outside = Record();
    outside.replace(145, 66, record_.substr(145, 66));
    EXPECT_EQ(outside, record_) << "bytes outside the key slots changed";
    EXPECT_EQ(Writes(), 1);
  }
}

TEST_F(ScreeningTest, NoSurvivorLeavesTheRecordAsItWasButWritesIt) {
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
    Run(c.description, {"THE", "FOR", "DOS"});
    EXPECT_EQ(RowText(2), c.screening);
    EXPECT_EQ(console_.cell(2, 5).attribute, 0x0F);  // the indent
    EXPECT_EQ(RowText(4), "     New Keys;");
    EXPECT_EQ(Record(), record_);
    EXPECT_EQ(Writes(), 1);
  }
}

TEST_F(ScreeningTest, AllRejectedWordsAreDarkWithSeparatorsBright) {
  Run("386 the 1st for DOS", {"THE", "FOR", "DOS"});
  EXPECT_EQ(RowText(2), "     386, THE, 1ST, FOR, DOS");
  EXPECT_EQ(RowColours(2), "WWWWWgggWWgggWWgggWWgggWWggg");
  for (int i = 0; i < words_.count; ++i) EXPECT_EQ(words_.words[i], "") << "word " << i + 1;
}

TEST_F(ScreeningTest, EachWordAndEachKeyIsOnePieceOnTheScreen) {
  // Seven words of ten characters: the seventh does not fit behind the
  // sixth's separator and moves whole to the next row; it is cut and shown
  // but not used. The sixth key, key and blank being one piece of 11
  // characters, moves to the next row too. (The description is longer than
  // its field, so the record keeps the fixture's one.)
  Run("aaaaaaaaaa bbbbbbbbbb cccccccccc dddddddddd eeeeeeeeee ffffffffff gggggggggg", {});
  EXPECT_EQ(RowText(2),
            "     AAAAAAAAAA, BBBBBBBBBB, CCCCCCCCCC, DDDDDDDDDD, EEEEEEEEEE, FFFFFFFFFF,");
  EXPECT_EQ(RowText(3), "GGGGGGGGGG");
  EXPECT_EQ(RowText(4), "");
  EXPECT_EQ(RowText(5), "     New Keys; AAAAAAAAAA BBBBBBBBBB CCCCCCCCCC DDDDDDDDDD EEEEEEEEEE");
  EXPECT_EQ(RowText(6), "FFFFFFFFFF");
  EXPECT_EQ(console_.row(), 7);
  EXPECT_EQ(console_.column(), 1);
  EXPECT_EQ(Slots(), Slot("AAAAAAAAAA") + Slot("BBBBBBBBBB") + Slot("CCCCCCCCCC") +
                         Slot("DDDDDDDDDD") + Slot("EEEEEEEEEE") + Slot("FFFFFFFFFF"));
  EXPECT_EQ(Writes(), 1);
}

}  // namespace
}  // namespace tamrix
