#include "bbs/reject_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.h"
#include "support/failure_of.h"
#include "support/memory_file_system.h"
#include "support/test_signals.h"

namespace tamrix {
namespace {

using Op = MemoryFileSystem::Op;
using Lines = std::vector<std::string>;

const std::string kHome = "C:\\WC\\";
// The name is joined straight onto kHome, so kHome has to end in a backslash. LoadRejectList is
// handed kHome alone and must find the file here.
const std::string kListPath = kHome + "BADKEYS.LST";
const TestSignals kNoSignal;

// Copies the entries out in index order, so that empty entries, duplicates and order all count in
// a comparison.
Lines Entries(const RejectList& list) {
  Lines entries;
  for (int i = 0; i < list.Count(); ++i) entries.push_back(list.Entry(i));
  return entries;
}

// Uses EXPECT rather than ASSERT because gtest's fatal assertions need a function that returns
// void. After a failed load the list is still returned and the caller's own checks run too.
RejectList Load(const std::string& bytes) {
  MemoryFileSystem files;
  files.Put(kListPath, bytes);
  RejectList list;
  EXPECT_EQ(LoadRejectList(files, kHome, list, kNoSignal), 0);
  EXPECT_EQ(files.OpenFiles(), 0);
  return list;
}

struct LineCase {
  const char* name;
  std::string bytes;
  Lines entries;
  // Expected true once a LF has ended a line alone or as the first half of LF CR. A LF that
  // completes a CR LF does not count.
  bool lf_line_ends;
};

// Literals that hold a NUL need the s suffix, since a plain literal would be cut at the first NUL.
// "\x1A" stands apart from a following "b" because a hex escape swallows every hex digit after it.
// Two different line-end codes in a row pair up from the left: in "a\r\n\rb" the CR LF ends "a"
// and the second CR ends an empty line.
std::vector<LineCase> LineCases() {
  using namespace std::string_literals;
  return {
      {"CR LF", "the\r\nAnd\r\nOF\r\n", {"THE", "AND", "OF"}, false},
      {"CR alone", "the\rAnd\rOF", {"THE", "AND", "OF"}, false},
      {"LF alone", "the\nand\nof\n", {"THE", "AND", "OF"}, true},
      {"LF CR", "ab\n\rcd\n\ref\n\r", {"AB", "CD", "EF"}, true},
      {"LF CR, then a LF alone", "a\n\r\nb\rc\n", {"A", "", "B", "C"}, true},
      {"LF at the start", "\nx\r\ny", {"", "X", "Y"}, true},
      {"LF LF ends two lines", "a\n\nb", {"A", "", "B"}, true},
      {"LF CR LF CR ends two lines", "a\n\r\n\rb", {"A", "", "B"}, true},
      {"CR LF CR ends two lines", "a\r\n\rb", {"A", "", "B"}, false},
      {"mixed", "a\r\nb\nc\rd\n\re\r\n", {"A", "B", "C", "D", "E"}, true},
      {"NUL between LF and CR", "the\n\0\rand\n"s, {"THE", "AND"}, true},
      {"LF after Ctrl-Z is never read",
       "a\r\n\x1A"
       "b\nc\n",
       {"A"},
       false},
      {"NUL dropped", "t\0h\0e\r\0\0and\0"s, {"THE", "AND"}, false},
      {"NUL between CR and LF", "the\r\0\nand\r\n"s, {"THE", "AND"}, false},
      {"a NUL file is empty", "\0\0\0"s, {}, false},
      {"Ctrl-Z mid-line", "the\rwo\x1Ard\rmore\r", {"THE", "WO"}, false},
      {"Ctrl-Z at the end", "the\r\n\x1A", {"THE"}, false},
      {"Ctrl-Z first", "\x1Athe\r", {}, false},
      {"Ctrl-Z ends a skipped line", "ok\rno?\x1A", {"OK"}, false},
      {"? and * skipped", "win?\rgood\ra*b\r?\r*\rok", {"GOOD", "OK"}, false},
      {"trailing blank kept", "the \r\n\tand\t\r\n", {"THE ", "\tAND\t"}, false},
      {"empty line", "a\r\rb\r\n\r\n", {"A", "", "B", ""}, false},
      {"a lone CR", "\r", {""}, false},
      {"empty file", "", {}, false},
      {"apostrophe", "can't\r\n", {"CAN'T"}, false},
      {"a-z only upper-cased", "\xE4q{z}`@\r", {"\xE4Q{Z}`@"}, false},
      {"LF ending a skipped line counts", "a?\nb\rc", {"B", "C"}, true},
      {"long line read whole", std::string(300, 'x') + "?\rok", {"OK"}, false},
  };
}

TEST(RejectListTest, LineRules) {
  for (const LineCase& c : LineCases()) {
    SCOPED_TRACE(c.name);
    RejectList parsed;
    ParseRejectList(c.bytes, parsed);
    EXPECT_EQ(Entries(parsed), c.entries);
    EXPECT_EQ(parsed.lf_line_ends, c.lf_line_ends);

    RejectList loaded = Load(c.bytes);
    EXPECT_EQ(Entries(loaded), c.entries);
    EXPECT_EQ(loaded.lf_line_ends, c.lf_line_ends);
  }
}

// Line ends, NULs and Ctrl-Z split across the boundary of two reads.
TEST(RejectListTest, LineRulesHoldAcrossReads) {
  // The read-error case below shows the first read ending at byte 4096. Pads 4088 to 4096 put that
  // boundary in front of each of the first nine bytes of the tail in turn, and larger pads put it
  // inside the run of "a".
  for (std::size_t pad = 4088; pad <= 4100; ++pad) {
    SCOPED_TRACE(pad);
    // The length 15 is passed because the tail holds NULs. CR NUL LF ends the long line once, LF
    // NUL CR ends "b" once, a CR ends "c", CR LF ends an empty line, and Ctrl-Z ends "d" and hides
    // "e".
    const std::string bytes = std::string(pad, 'a') + std::string(
                                                          "\r\0\nb\n\0\rc\r\r\nd\x1A"
                                                          "e\r",
                                                          15);
    RejectList list = Load(bytes);
    // An over-long line keeps its first 223 characters. The cut must not depend on where the read
    // boundary fell.
    EXPECT_EQ(Entries(list), (Lines{std::string(pad, 'A').substr(0, 223), "B", "C", "", "D"}));
    EXPECT_TRUE(list.lf_line_ends);
  }
}

TEST(RejectListTest, AtMost500LinesAndNothingReadAfterThem) {
  struct Case {
    const char* name;
    int lines;
    int skipped_every;  // line n/2 of every n holds a "?"; 0 for none
    Lines expected_tail;
  };
  const std::vector<Case> cases = {
      {"600 lines", 600, 0, {"W498", "W499", "W500"}},
      {"520 lines with 20 skipped", 520, 26, {"W518", "W519", "W520"}},
      {"500 lines", 500, 0, {"W498", "W499", "W500"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes;
    std::size_t end_of_last_stored = 0;
    int stored = 0;
    for (int i = 1; i <= c.lines; ++i) {
      const bool skip = c.skipped_every != 0 && i % c.skipped_every == c.skipped_every / 2;
      bytes += "w" + std::to_string(i) + (skip ? "?" : "") + "\r\n";
      // Marks the offset just past the line end of the 500th stored line. Skipped lines do not use
      // up the limit.
      if (!skip && ++stored == 500) end_of_last_stored = bytes.size();
    }
    // A long tail that must not be read, with a LF that must give no notice.
    bytes += std::string(100000, 'z') + "\n";

    MemoryFileSystem files;
    files.Put(kListPath, bytes);
    RejectList list;
    EXPECT_EQ(LoadRejectList(files, kHome, list, kNoSignal), 0);
    ASSERT_EQ(list.Count(), 500);
    EXPECT_FALSE(list.lf_line_ends);
    EXPECT_EQ(list.Entry(0), "W1");
    // Taking the range by address needs Entry to return references into contiguous storage.
    // Indexes 497 to 499 are the last three entries.
    EXPECT_EQ(Lines(&list.Entry(497), &list.Entry(497) + 3), c.expected_tail);
    for (const auto& e : files.Log()) {
      if (e.op == Op::kRead) {
        // Only the start of a read is bounded: the read that holds the 500th line may run on into
        // the tail, but none may begin after that line.
        EXPECT_LT(e.offset, end_of_last_stored);
      }
    }
    EXPECT_EQ(files.OpenFiles(), 0);

    RejectList parsed;
    ParseRejectList(bytes, parsed);
    EXPECT_EQ(Entries(parsed), Entries(list));
  }
}

// A line of 100000 characters must still take its place in the list, so that "b" stays at index 2,
// but stored at a bounded length. That length exceeds kLongestWord, so the cut entry cannot equal
// a word of legal length, and neither the full text nor its shorter prefixes may match.
TEST(RejectListTest, LongEntriesStayBoundedAndNeverMatch) {
  const std::string long_line(100000, 'k');
  RejectList list = Load("a\r" + long_line + "\rb\r");
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Entry(2), "B");
  EXPECT_GT(list.Entry(1).size(), RejectList::kLongestWord);
  EXPECT_LT(list.Entry(1).size(), 1000u);
  const std::string upper(long_line.size(), 'K');
  EXPECT_FALSE(list.Contains(upper));
  EXPECT_FALSE(list.Contains(upper.substr(0, RejectList::kLongestWord)));
  EXPECT_FALSE(list.Contains(upper.substr(0, RejectList::kLongestWord + 1)));
  EXPECT_TRUE(list.Contains("A"));
  EXPECT_TRUE(list.Contains("B"));
}

// Reading another list replaces the one before, with what its line ends
// showed.
TEST(RejectListTest, ReadingAgainReplacesTheList) {
  RejectList list;
  ParseRejectList("THE\nOF\n", list);
  ASSERT_TRUE(list.lf_line_ends);
  ParseRejectList("AND\r", list);
  EXPECT_EQ(Entries(list), Lines{"AND"});
  EXPECT_FALSE(list.lf_line_ends);
  EXPECT_FALSE(list.Contains("THE"));
  EXPECT_FALSE(list.Contains(""));
  EXPECT_TRUE(list.Contains("AND"));
}

// Lines that cannot match the word meant are counted and the first named:
// a byte-order mark (UTF-8 or UTF-16, whose NULs are dropped) before the
// first line only, a blank or a tab as the last byte, however long the
// line; not a skipped line, nor one past the full list. The lines stay as
// they stand.
TEST(RejectListTest, LinesWithAMarkOrATrailingBlankAreCounted) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t count;
    std::size_t first;
  };
  const std::string long_word(RejectList::kLongestWord + 5, 'W');
  std::string full;
  for (std::size_t i = 0; i < RejectList::kCapacity; ++i) full += "A\r\n";
  const std::vector<Case> cases = {
      {"clean", "THE\r\nAND\r\n", 0, 0},
      {"UTF-8 mark",
       "\xEF\xBB\xBF"
       "THE\r\nAND\r\n",
       1, 1},
      {"UTF-16 mark",
       std::string("\xFF\xFE"
                   "T\0H\0E\0\r\0\n\0",
                   12),
       1, 1},
      {"a mark after line 1 is a byte like any",
       "THE\r\n\xEF\xBB\xBF"
       "AND\r\n",
       0, 0},
      {"trailing blank and tab", "THE\r\nAND \r\nFOR\t\r\n", 2, 2},
      {"blank inside the line", "NEW AGE\r\n", 0, 0},
      {"trailing blank on a line longer than kept", long_word + " \r\n", 1, 1},
      {"last line without its end", "THE\r\nAND ", 1, 2},
      {"skipped line", "WHO? \r\nAND \r\n", 1, 2},
      {"past the full list", full + "AND \r\n", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RejectList list;
    ParseRejectList(c.bytes, list);
    EXPECT_EQ(list.flawed_lines, c.count);
    EXPECT_EQ(list.first_flawed_line, c.first);
  }
  RejectList list;
  ParseRejectList(
      "\xEF\xBB\xBF"
      "THE\r\nAND \r\n",
      list);
  EXPECT_FALSE(list.Contains("THE"));
  EXPECT_FALSE(list.Contains("AND"));
  EXPECT_TRUE(list.Contains("AND "));
  ParseRejectList("THE\r\n", list);  // read again: nothing left of the last
  EXPECT_EQ(list.flawed_lines, 0u);
}

TEST(RejectListTest, FailuresCarryTheirCauseAndLeaveNothingOpen) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas capture nothing: kListPath has namespace
    // scope.
    void (*setup)(MemoryFileSystem&);
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"missing", [](MemoryFileSystem&) {},
       "BADKEYS.LST: cannot open " + kListPath + ": No such file or directory"},
      {"a directory in its place", [](MemoryFileSystem& f) { f.PutDirectory(kListPath); },
       "BADKEYS.LST: cannot open " + kListPath + ": not a regular file but a directory"},
      {"read error",
       [](MemoryFileSystem& f) {
         // 10000 bytes do not fit in one read, so there is a second read to fail. The message
         // gives the offset where that read began.
         f.Put(kListPath, std::string(10000, 'a'));
         f.InjectFault(Op::kRead, 2, "Input/output error");
       },
       "BADKEYS.LST: cannot read " + kListPath + " at byte 4096: Input/output error"},
      {"close error",
       [](MemoryFileSystem& f) {
         f.Put(kListPath, "the\r\n");
         // The whole text has been read by then, yet a failing close must still fail the load.
         f.InjectFault(Op::kClose, 1, "Input/output error");
       },
       "BADKEYS.LST: cannot close " + kListPath + ": Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    c.setup(files);
    RejectList list;
    EXPECT_EQ(FailureOf([&] { static_cast<void>(LoadRejectList(files, kHome, list, kNoSignal)); }),
              c.cause);
    EXPECT_EQ(files.Count(Op::kWrite, kListPath), 0);
    EXPECT_EQ(files.OpenFiles(), 0);
  }
}

// A request to end the run that comes while the list is read is taken
// before the next read: a long list (or a huge sparse file) never keeps it
// waiting. The file is closed and the signal's number returned.
TEST(RejectListTest, SignalIsTakenBetweenTwoReads) {
  // Ten full reads and a short one; 40 lines, far from the limit.
  std::string bytes;
  while (bytes.size() < 10 * kRejectListReadSize + 100) bytes += std::string(998, 'w') + "\r\n";
  // The hook raises the signal during read number raised_at. The load must then return 15 with the
  // read count still at raised_at, which shows that no further read was started.
  for (int raised_at : {1, 2, 7, 10}) {
    SCOPED_TRACE(raised_at);
    MemoryFileSystem files;
    files.Put(kListPath, bytes);
    TestSignals signals;
    int reads = 0;
    files.OnRead([&](const std::string& path) {
      if (path == kListPath && ++reads == raised_at) signals.signal = 15;
    });
    RejectList list;
    EXPECT_EQ(LoadRejectList(files, kHome, list, signals), 15);
    EXPECT_EQ(files.Count(Op::kRead, kListPath), raised_at);
    EXPECT_EQ(files.OpenFiles(), 0);
  }
  // Raised at the last read, the list is whole and nothing is left to read.
  MemoryFileSystem files;
  files.Put(kListPath, bytes);
  TestSignals signals;
  files.OnRead([&](const std::string&) { signals.signal = 2; });
  RejectList list;
  ASSERT_EQ(LoadRejectList(files, kHome, list, signals), 2);  // after the first read
  // Without this reset the next load would see the old signal and stop early. The same list is
  // then loaded again after its interrupted load.
  signals.signal = 0;
  int reads = 0;
  files.OnRead([&](const std::string&) {
    if (++reads == 11) signals.signal = 2;
  });
  EXPECT_EQ(LoadRejectList(files, kHome, list, signals), 0);
  // Each line is 998 letters and a CR LF, 1000 bytes, so the size gives the number of entries.
  EXPECT_EQ(list.Count(), static_cast<int>(bytes.size() / 1000));
}

}  // namespace
}  // namespace tamrix
