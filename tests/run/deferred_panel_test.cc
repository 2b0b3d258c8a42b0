// The pass leaves a panel undrawn until a screen is presented. Here it is
// held against the pass that draws every panel: the same random records
// (control codes, long texts, length bytes that reach into the next fields,
// every byte value), the same frames due, the same keys, signals and
// failures, and every presented frame, every bell and the final screen must
// be the same.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bbs/file_database.h"
#include "bbs/record.h"
#include "bbs/reject_list.h"
#include "keys/screening.h"
#include "keys/words.h"
#include "run/panel.h"
#include "support/bbs_fixture.h"
#include "support/memory_bbs.h"

namespace tamrix {
namespace {

// Whether no character of `text` is below 32: the definition
// FieldGlyphsOnly is held to.
bool AllGlyphs(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) >= 32; });
}

std::string RandomText(std::mt19937& random, std::size_t most) {
  auto below = [&](unsigned n) { return random() % n; };
  static const std::string kWordy = "ABCDEFGHIJ klmnopq 0123456789 ,.!?-():;[]{}&/*#^`'";
  static const std::string kActing = "\a\t\n\v\f\r\x1c\x1d\x1e\x1f";
  const std::size_t length = below(4) == 0 ? below(static_cast<unsigned>(most) + 1) : below(30);
  const unsigned kind = below(4);  // plain, any byte, some acting codes, one glyph repeated
  std::string text;
  for (std::size_t i = 0; i < length; ++i) {
    char c = kWordy[below(static_cast<unsigned>(kWordy.size()))];
    if (kind == 1) c = static_cast<char>(below(256));
    if (kind == 2 && below(10) == 0) c = kActing[below(static_cast<unsigned>(kActing.size()))];
    if (kind == 3) c = 'W';
    text += c;
  }
  return text;
}

// Records as the fixture makes them, then now and then a length byte set to
// anything, so that a text runs on into the fields after it.
std::string RandomDatabase(std::mt19937& random, int records) {
  std::string bytes;
  for (int n = 0; n < records; ++n) {
    RecordFields fields;
    fields.status = random() % 8 == 0 ? static_cast<std::uint8_t>(1 + random() % 255) : 0;
    fields.name = RandomText(random, 39);
    fields.uploader = RandomText(random, 25);
    fields.description = RandomText(random, 70);
    for (unsigned k = random() % 7; k > 0; --k) {
      fields.old_keys.push_back(RandomText(random, kKeyLength).substr(0, kKeyLength));
      if (fields.old_keys.back().empty()) fields.old_keys.back() = "KEY";
    }
    fields.filler = static_cast<std::uint8_t>(random());
    std::string record = RecordBytes(fields);
    if (random() % 6 == 0) {
      const int positions[] = {kFileNamePosition, kUploaderPosition, kDescriptionPosition,
                               KeySlotPosition(1 + static_cast<int>(random() % kKeyCount))};
      record[positions[random() % 4] - 1] = static_cast<char>(random() % 256);
    }
    bytes += record;
  }
  return bytes;
}

// How a run is ended besides running to the end.
enum class Ending { kEnd, kSpace, kPause, kSignal, kWriteFailure };

struct Case {
  const char* name;
  Ending ending;
  unsigned seed;
  unsigned due_one_in;  // a frame is due at one poll in this many
};

struct Shown {
  std::vector<CellGrid> frames;
  std::vector<int> bells;  // the bells sounded before each frame
  BbsRun run;
};

// One run over `database`; the frames that are due come from `seed`. With
// `every_panel` every poll is told that a frame is due, so that the pass
// draws every panel, and only the frames due are kept.
Shown RunPass(const Case& c, const std::string& database, bool every_panel) {
  MemoryBbs bbs;
  bbs.files.Put(kDatabasePath, database);
  std::mt19937 schedule(c.seed * 7919u + 1);
  bool due = false;
  bbs.terminal.frame_due = [&] {
    due = schedule() % c.due_one_in == 0;
    return every_panel || due;
  };
  Shown shown;
  bbs.terminal.on_present = [&](const CellGrid& cells, Presentation presentation) {
    if (presentation == Presentation::kNow || due) {
      shown.frames.push_back(cells);
      shown.bells.push_back(bbs.terminal.bells);
    }
    due = false;
  };
  const int at = 20 + static_cast<int>(c.seed % 50);
  switch (c.ending) {
    case Ending::kEnd:
      break;
    case Ending::kSpace:
    case Ending::kPause:
      bbs.terminal.on_poll = [&bbs, at, c](int polls) {
        if (polls == at) bbs.terminal.keys.push_back(c.ending == Ending::kSpace ? " " : "P");
        if (polls == at + 1) bbs.terminal.keys.push_back("x");
      };
      break;
    case Ending::kSignal:
      bbs.terminal.on_poll = [&bbs, at](int polls) {
        if (polls == at) bbs.terminal.signal = 15;
      };
      break;
    case Ending::kWriteFailure:
      bbs.files.InjectFault(MemoryFileSystem::Op::kWrite, at / 2, "Input/output error");
      break;
  }
  shown.run = bbs.Run();
  return shown;
}

class DeferredPanelTest : public testing::TestWithParam<Case> {};

TEST_P(DeferredPanelTest, EveryPresentedScreenIsAsWhenEveryPanelIsDrawn) {
  const Case& c = GetParam();
  std::mt19937 random(c.seed);
  const std::string database = RandomDatabase(random, 300);
  const Shown deferred = RunPass(c, database, false);
  const Shown drawn = RunPass(c, database, true);
  ASSERT_EQ(deferred.frames.size(), drawn.frames.size());
  if (c.due_one_in < 1000) {
    EXPECT_GT(drawn.frames.size(), 1u);
  }
  for (std::size_t i = 0; i < drawn.frames.size(); ++i) {
    ASSERT_EQ(ScreenRows(deferred.frames[i]), ScreenRows(drawn.frames[i])) << "frame " << i;
    ASSERT_TRUE(deferred.frames[i] == drawn.frames[i]) << "the colours of frame " << i;
  }
  EXPECT_EQ(deferred.bells, drawn.bells);
  EXPECT_EQ(deferred.run.exit_status, drawn.run.exit_status);
  EXPECT_EQ(ScreenRows(deferred.run.cells), ScreenRows(drawn.run.cells));
  EXPECT_TRUE(deferred.run.cells == drawn.run.cells);
  EXPECT_EQ(deferred.run.database, drawn.run.database);
}

// Every record's panel is drawn when every frame is due; a frame due now
// and then leaves most panels undrawn in between.
INSTANTIATE_TEST_SUITE_P(
    RandomRecords, DeferredPanelTest,
    testing::Values(Case{"EveryFrameDue", Ending::kEnd, 1, 1}, Case{"OneInTwo", Ending::kEnd, 2, 2},
                    Case{"OneInSeven", Ending::kEnd, 3, 7}, Case{"OneInFifty", Ending::kEnd, 4, 50},
                    Case{"NeverDueButTheEnd", Ending::kEnd, 5, 1000000},
                    Case{"StoppedBySpace", Ending::kSpace, 6, 9},
                    Case{"Paused", Ending::kPause, 7, 9}, Case{"Signal", Ending::kSignal, 8, 9},
                    Case{"WriteFails", Ending::kWriteFailure, 9, 9},
                    Case{"WriteFailsNeverDue", Ending::kWriteFailure, 10, 1000000},
                    Case{"ManySeeds", Ending::kEnd, 11, 5}, Case{"MoreSeeds", Ending::kEnd, 12, 3}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// The panel of the last record of a block, left undrawn while the records
// after it (none in use) come with the next block, still shows that record
// at the end.
TEST(DeferredPanelTest, APanelOutlivesTheBlockItWasReadIn) {
  std::vector<RecordFields> records(2 * kReadAheadRecords,
                                    RecordFields{.status = 1,
                                                 .name = "OTHER.ZIP",
                                                 .uploader = "SOMEONE ELSE",
                                                 .description = "Not shown"});
  records[kReadAheadRecords - 1] = {.name = "LAST.ZIP",
                                    .uploader = "DANA WHITFIELD",
                                    .description = "The last record in use",
                                    .old_keys = {"OLD"}};
  const Case c{"NeverDue", Ending::kEnd, 1, 1000000};
  const Shown deferred = RunPass(c, DatabaseBytes(records), false);
  const Shown drawn = RunPass(c, DatabaseBytes(records), true);
  EXPECT_EQ(ScreenRows(deferred.run.cells), ScreenRows(drawn.run.cells));
  const std::vector<std::string> rows = ScreenRows(drawn.run.cells);
  EXPECT_TRUE(std::ranges::any_of(
      rows, [](const std::string& row) { return row.find("'LAST.ZIP'") != std::string::npos; }));
}

// Whenever PanelStaysInside says so, the whole panel drawn over a screen of
// marks changes nothing outside the 1000 cells from row 7 on, rings no bell, and leaves the
// cursor no lower than row 19; and it says so for most plain records. Each
// record as made, and again with its renewed slots in place.
TEST(PanelStaysInsideTest, APanelItPassesStaysInsideTheBlankedRows) {
  std::mt19937 random(1994);
  RejectList rejects;
  rejects.Add("THE");
  int inside[2] = {0, 0};  // as made, renewed
  FileRecord record;
  for (int i = 0; i < 6000; ++i) {
    if (i % 2 == 0) record = RecordOf(RandomDatabase(random, 1));
    WordList words;
    CollectWords(ReadTextField(record, kDescriptionPosition), words);
    const NewKeys keys = ScreenWords(words, rejects);
    const KeySlots renewed = RenewedSlots(record, keys);
    if (i % 2 == 1) std::copy(renewed.begin(), renewed.end(), SlotsIn(record));
    const bool kept = HoldsSlots(record, renewed);
    const std::uint64_t number = i % 3 == 0 ? 123456789 : static_cast<std::uint64_t>(i);
    if (!PanelStaysInside(number, record, words, keys, kept)) continue;
    ++inside[i % 2];
    MemoryTerminal terminal;
    Console console(terminal, terminal);
    console.SetColour(14, 1);
    for (int row = 1; row <= 24; ++row) {
      console.MoveCursor(row, 1);
      console.PrintRun('#', kScreenColumns);
    }
    console.SetColour(7, 0);
    const CellGrid before = console.Cells();
    std::string display_name;
    ShowWholePanel(console, number, record, words, keys, true, display_name);
    for (int cell = 0; cell < kScreenRows * kScreenColumns; ++cell) {
      if (cell >= CellIndex(7, 1) && cell < CellIndex(7, 1) + 1000) continue;
      ASSERT_EQ(console.Cells()[cell], before[cell]) << "record " << i << ", cell " << cell;
    }
    ASSERT_EQ(terminal.bells, 0) << "record " << i;
    ASSERT_LE(console.Row(), 19) << "record " << i;
  }
  EXPECT_GT(inside[0], 200);
  EXPECT_GT(inside[1], 200);
}

struct InsideCase {
  const char* name;
  RecordFields fields;
  int length_position;  // 0, or where a length byte of 255 goes
  bool inside;
};

class PanelStaysInsideCases : public testing::TestWithParam<InsideCase> {};

TEST_P(PanelStaysInsideCases, Answer) {
  const InsideCase& c = GetParam();
  FileRecord record = MakeRecord(c.fields);
  if (c.length_position != 0) record.bytes[c.length_position - 1] = 255;
  WordList words;
  CollectWords(ReadTextField(record, kDescriptionPosition), words);
  const NewKeys keys = ScreenWords(words, RejectList{});
  const bool kept = HoldsSlots(record, RenewedSlots(record, keys));
  EXPECT_EQ(PanelStaysInside(1, record, words, keys, kept), c.inside);
}

const std::string kSeventy =
    "ALPHA1 BRAVO2 CHARLIE3 DELTA4 ECHOES5 FOXTROT6 GOLFER7 HOTELS8 INDIA9X";
const std::vector<std::string> kSixLongKeys = {"ABCDEFGHIJ", "BCDEFGHIJK", "CDEFGHIJKL",
                                               "DEFGHIJKLM", "EFGHIJKLMN", "FGHIJKLMNO"};

INSTANTIATE_TEST_SUITE_P(
    Records, PanelStaysInsideCases,
    testing::Values(InsideCase{"Plain",
                               {.name = "HEXEDI2.ARJ",
                                .uploader = "DANA WHITFIELD",
                                .description = "Disk 1 of 2",
                                .old_keys = {"EDUCATION"}},
                               0,
                               true},
                    InsideCase{"EveryFieldFull",
                               {.name = "ABCDEFGH.ZIP",
                                .uploader = std::string(25, 'U'),
                                .description = kSeventy,
                                .old_keys = kSixLongKeys},
                               0,
                               true},
                    InsideCase{"OldAndNewKeysTwoRowsEach",
                               {.description = "AAAAAAAAAA BBBBBBBBBB CCCCCCCCCC DDDDDDDDDD "
                                               "EEEEEEEEEE FFFFFFFFFF",
                                .old_keys = kSixLongKeys},
                               0,
                               true},
                    InsideCase{"BellInTheUploader", {.uploader = "DANA\a"}, 0, false},
                    InsideCase{"TabInTheDescription", {.description = "ONE\tTWO"}, 0, false},
                    InsideCase{"LineFeedInAKey", {.old_keys = {"A\nB"}}, 0, false},
                    InsideCase{"NameRunsOnThroughTheRecord", {}, kFileNamePosition, false},
                    InsideCase{
                        "DescriptionRunsOnThroughTheRecord", {}, kDescriptionPosition, false}),
    [](const testing::TestParamInfo<InsideCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tamrix

namespace tamrix {
namespace {

// The check eight characters at a time against the plain one: texts of
// every length at each text's position, a code below 32 (or 32, 127, 128
// and 255) at every place, the bytes after the text below 32.
TEST(FieldGlyphsOnlyTest, EightAtATimeAsOneAtATime) {
  for (const int position : {kFileNamePosition, kUploaderPosition, kDescriptionPosition,
                             KeySlotPosition(1), KeySlotPosition(6), 280}) {
    for (std::size_t length = 0; length <= 40 && position + length < kRecordSize; ++length) {
      for (const char plain : {' ', 'A', '\x7f', '\x80', '\xff'}) {
        for (std::size_t at = 0; at <= length; ++at) {
          for (const char odd : {'\0', '\a', '\x1f', ' ', '\x7f', '\x80'}) {
            FileRecord record;  // all zeros
            record.bytes[position - 1] = static_cast<std::uint8_t>(length);
            for (std::size_t i = 0; i < length; ++i) record.bytes[position + i] = plain;
            if (at < length) record.bytes[position + at] = static_cast<std::uint8_t>(odd);
            const bool glyphs = AllGlyphs(ReadTextField(record, position));
            const bool fast = FieldGlyphsOnly(record, position);
            // Sure when it says so; exact but near the record's end.
            if (fast) {
              ASSERT_TRUE(glyphs) << position << " " << length << " " << at;
            }
            if (position + length + 8 <= kRecordSize) {
              ASSERT_EQ(fast, glyphs) << position << " " << length << " " << at;
            }
          }
        }
      }
    }
  }
  EXPECT_FALSE(AllGlyphs(std::string("ABCDEFGHI\x1fJ")));
  EXPECT_TRUE(AllGlyphs("ABC \x7f\x80\xff"));
}

}  // namespace
}  // namespace tamrix
