// Whole runs on in-memory files and an in-memory terminal, compared on the
// final screen (as the headless dump shows it) and on the bytes of the
// file database afterwards.

#include "run/run.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/console.h"
#include "run/run_fixture.h"
#include "support/bbs_fixture.h"
#include "support/memory_bbs.h"
#include "support/memory_file_system.h"
#include "terminal/cp437.h"

namespace tamrix {
namespace {

// A row of the start frame in UTF-8: a blank, the left character, 76 fill
// characters, the right character, with texts placed at their columns.
std::string Boxed(char left, char fill, char right,
                  const std::vector<std::pair<int, std::string>>& texts) {
  // The row is 1 + 1 + 76 + 1 = 79 characters, one short of the screen's 80. It is built in single
  // CP437 bytes, so that a column is also a byte offset.
  std::string row = " ";
  row += left;
  row.append(76, fill);
  row += right;
  // Columns count from 1 and string offsets from 0, hence the minus one. Each text overwrites as
  // many fill characters as it is long, so the row keeps its length; a text running past the right
  // character would lengthen it.
  for (const auto& [column, text] : texts) row.replace(column - 1, text.size(), text);
  std::string utf8;
  // Converted last, because a glyph can take several bytes in UTF-8 and would shift the columns.
  // The cast keeps bytes above 127, such as the frame characters, from turning negative where char
  // is signed.
  for (char c : row) utf8 += Cp437Glyph(static_cast<std::uint8_t>(c));
  return utf8;
}

// Three records, the middle one not in use. The panel left on the screen is that of the last
// record in use, and it says File Number 2 for record 3, since the number counts records in use
// and not positions in the file.
TEST_F(RunTest, WholeScreenAfterAPass) {
  files.Put(kDatabasePath,
            DatabaseBytes({{.name = "ZAPDISK.ZIP",
                            .uploader = "JOHN SMITH",
                            .description = "The best game for 486",
                            .old_keys = {"GAME", "DOS"}},
                           {.status = 1, .name = "GONE.ZIP", .description = "Not in use"},
                           {.name = "QWKMAIL.ZIP", .description = "QWK mail reader, fast"}}));
  RunOutcome outcome = Run();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_TRUE(outcome.errors.empty());
  std::string expected =
      Boxed('\xDA', '\xC4', '\xBF', {}) + "\n" +
      Boxed('\xB3', ' ', '\xB3',
            {{14, "Night Owl, WildCat Version 3.90"}, {60, "Tamrix Version 1.0"}}) +
      "\n" +
      Boxed('\xB3', ' ', '\xB3',
            {{16, "Running since 1991 (2 nodes)"}, {60, "Search key renewal"}}) +
      "\n" + Boxed('\xB3', ' ', '\xB3', {{19, "Sysop: Dana Whitfield"}, {69, "100% Done"}}) + "\n" +
      Boxed('\xC0', '\xC4', '\xD9', {}) +
      "\n"
      "\n"
      "     File Number 2, named 'QWKMAIL.ZIP'\n"
      "\n"
      "     Desc; QWK mail reader, fast\n"
      "\n"
      "     Old Keys;\n"
      "\n"
      "     QWK, MAIL, READER, FAST\n"
      "\n"
      "     New Keys; QWK MAIL READER FAST\n"
      "\n"
      "\n"
      "             Updated the Search Keys of 2 files\n"
      "\n"
      "     ** Now Run WCREPAIR to Rebuild the File Indexes **\n"
      "\n\n\n\n\n";
  EXPECT_EQ(Dump(), expected);

  // The reminder blinks yellow on red; the summary is light grey.
  EXPECT_EQ(console.CellAt(20, 5).attribute, ColourAttribute(30, 4));
  // The bar is one blank wider than its text at each end: the 50 characters stand in columns 6 to
  // 55, so 5 and 56 are its outermost cells.
  EXPECT_EQ(console.CellAt(20, 56).attribute, ColourAttribute(30, 4));
  EXPECT_EQ(console.CellAt(18, 14).attribute, ColourAttribute(7, 0));
  // The colours in force after the run must be the plain ones again, or whatever is printed next
  // would take on those of the bar.
  EXPECT_EQ(console.Foreground(), 7);
  EXPECT_EQ(console.Background(), 0);

  // Taken from the file system after the run, so that the checks below see what was written and
  // not what the screen claims.
  std::string after = *files.Get(kDatabasePath);
  // Both the record number and KeySlotPosition count from 1. Slot 2 of record 1 starts at offset 0
  // + KeySlotPosition(2) - 1.
  auto slot = [&](int record, int n) {
    return after.substr((record - 1) * kRecordSize + KeySlotPosition(n) - 1, kKeySlotBytes);
  };
  // The expected slot as a string, so that the whole slot is compared, with whatever follows the
  // key's letters in it.
  auto image = [](const std::string& key) {
    KeySlot s = EncodeKeySlot(key);
    return std::string(s.begin(), s.end());
  };
  // Record 1 held GAME and DOS. Its description gives THE, BEST, GAME, FOR and 486, of which BEST
  // and GAME pass the screening, so slot 1 turns from GAME to BEST and slot 2 from DOS to GAME.
  EXPECT_EQ(slot(1, 1), image("BEST"));
  EXPECT_EQ(slot(1, 2), image("GAME"));
  EXPECT_EQ(slot(3, 4), image("FAST"));
  // The record not in use is never written.
  EXPECT_EQ(after.substr(kRecordSize, kRecordSize),
            RecordBytes({.status = 1, .name = "GONE.ZIP", .description = "Not in use"}));
}

TEST_F(RunTest, ScreeningLineColours) {
  files.Put(kDatabasePath, DatabaseBytes({{.description = "The best game for 486"}}));
  Run();
  // Record 1's panel: screening line on row 13.
  EXPECT_EQ(Row(13), "     THE, BEST, GAME, FOR, 486");
  // A word that becomes a key is bright and a rejected one dark. The separators are bright even
  // after a dark word, so the colour has to change back before each comma.
  const std::uint8_t bright = ColourAttribute(15, 0);
  const std::uint8_t dark = ColourAttribute(8, 0);
  // Columns follow from the five leading blanks and a comma and blank after each word: THE 6 to 8,
  // comma 9, BEST 11 to 14, GAME 17 to 20, FOR 23 to 25, 486 from 28.
  EXPECT_EQ(console.CellAt(13, 6).attribute, dark);     // THE
  EXPECT_EQ(console.CellAt(13, 9).attribute, bright);   // separator
  EXPECT_EQ(console.CellAt(13, 11).attribute, bright);  // BEST
  EXPECT_EQ(console.CellAt(13, 23).attribute, dark);    // FOR
  EXPECT_EQ(console.CellAt(13, 28).attribute, dark);    // 486
  EXPECT_EQ(Row(15), "     New Keys; BEST GAME");
}

// One pass over a database, with the keys typed during it. Only the rows listed are compared, so a
// case names just those that matter to it.
struct PassCase {
  const char* name;
  std::vector<RecordFields> records;
  std::string extra_bytes;                        // a trailing part-record
  // One entry is handed out at each poll, and the run polls once after each record, so the n-th
  // entry arrives after record n unless a pause has taken one. An empty string stands for a poll
  // that finds no key.
  std::vector<std::string> keys;                  // typed ahead
  // Records not in use are polled for as well, so a pass that is not stopped gives one entry for
  // each whole record; a trailing part-record gives none.
  std::vector<std::string> expected_progress;     // row 4 at every poll
  std::vector<std::pair<int, std::string>> rows;  // expected final rows
  // How often the pass stopped to wait for a key. It tells a key that paused the pass from one
  // that was merely ignored, as both can leave the same final screen.
  int expected_waits = 0;
};

class PassTest : public RunTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(PassTest, ProgressPanelAndSummary) {
  const PassCase& c = GetParam();
  files.Put(kDatabasePath, DatabaseBytes(c.records) + c.extra_bytes);
  for (const std::string& key : c.keys) terminal.keys.push_back(key);
  // Must come before Run, since it records row 4 while the pass is going on.
  WatchProgress();
  RunOutcome outcome = Run();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(progress_, c.expected_progress);
  for (const auto& [row, text] : c.rows) EXPECT_EQ(Row(row), text) << "row " << row;
  EXPECT_EQ(terminal.waits, c.expected_waits);
}

// The 13 blanks put the text at column 14. The count and the word files follow, and the word stays
// plural for one file too.
const std::string kSummary = "             Updated the Search Keys of ";

// Halves round up: record 1 of 8 is 12.5 percent and shows 13. With P, Space, Space typed, P
// pauses after record 1, the first Space only ends the pause, and the second, polled after record
// 2, stops the pass at 50 percent. The two-byte keys need an explicit length, as a plain literal
// would end at its leading zero byte; they neither stop nor pause.
INSTANTIATE_TEST_SUITE_P(
    Cases, PassTest,
    ::testing::Values(
        PassCase{"EmptyDatabase", {}, "", {}, {}, {{7, ""}, {18, kSummary + "0 files"}}},
        PassCase{"RecordNotInUseKeepsPanel",
                 {{.name = "ONE.ZIP", .description = "First"},
                  {.status = 1, .name = "TWO.ZIP", .description = "Second"},
                  {.name = "THREE.ZIP", .description = "Third"}},
                 "",
                 {},
                 {" 33", " 67", "100"},
                 {{7, "     File Number 2, named 'THREE.ZIP'"}, {18, kSummary + "2 files"}}},
        PassCase{"EightRecords",
                 Numbered(8),
                 "",
                 {},
                 {" 13", " 25", " 38", " 50", " 63", " 75", " 88", "100"},
                 {{18, kSummary + "8 files"}}},
        PassCase{"OneRecordAndAPart",
                 Numbered(1),
                 std::string(100, 'x'),
                 {},
                 {" 75"},
                 {{18, kSummary + "1 files"}}},
        PassCase{"SpaceStopsAfterTheRecord",
                 Numbered(10),
                 "",
                 {"a", "b", "c", "d", " "},
                 {" 10", " 20", " 30", " 40", " 50"},
                 {{7, "     File Number 5, named 'FILE5.ZIP'"}, {18, kSummary + "5 files"}}},
        PassCase{"SpaceEndingAPauseDoesNotStop",
                 Numbered(4),
                 "",
                 {"P", " ", " "},
                 {" 25", " 50"},
                 {{7, "     File Number 2, named 'FILE2.ZIP'"}, {18, kSummary + "2 files"}},
                 1},
        PassCase{"LowerCasePPauses",
                 Numbered(3),
                 "",
                 {"p", "x"},
                 {" 33", " 67", "100"},
                 {{18, kSummary + "3 files"}},
                 1},
        PassCase{"FunctionAndCursorKeysGoOn",
                 Numbered(3),
                 "",
                 {std::string("\0;", 2), std::string("\0H", 2), std::string("\0\x19", 2)},
                 {" 33", " 67", "100"},
                 {{18, kSummary + "3 files"}}}),
    [](const ::testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });

TEST_F(RunTest, SpaceLeavesLaterRecordsUntouched) {
  std::vector<RecordFields> records = Numbered(10);
  std::string before = DatabaseBytes(records);
  files.Put(kDatabasePath, before);
  // Four polls without a key, then Space after record 5. That record is already written by then,
  // so the pass ends between records and never inside one.
  terminal.keys = {"", "", "", "", " "};
  Run();
  std::string after = *files.Get(kDatabasePath);
  ASSERT_EQ(after.size(), before.size());
  for (int n = 1; n <= 10; ++n) {
    std::string old_record = RecordAt(before, n);
    std::string new_record = RecordAt(after, n);
    if (n <= 5) {
      EXPECT_EQ(new_record[KeySlotPosition(1)], 'W') << n;  // "WORDn" in slot 1
    } else {
      // The whole record is compared, not just its key slots, so a stray write anywhere in records
      // 6 to 10 would show.
      EXPECT_EQ(new_record, old_record) << n;
    }
  }
  // One write for each renewed record; a pass that wrote back whole blocks would give another
  // count.
  EXPECT_EQ(files.Count(MemoryFileSystem::Op::kWrite, kDatabasePath), 5);
}

TEST_F(RunTest, DatabaseOf5400BytesShowsSixPercentFirst) {
  std::string bytes = DatabaseBytes(Numbered(18));
  bytes.resize(5400, 'x');
  files.Put(kDatabasePath, bytes);
  WatchProgress();
  Run();
  ASSERT_EQ(progress_.size(), 18u);
  EXPECT_EQ(progress_[0], "  6");
  EXPECT_EQ(progress_[17], " 99");
}

// Another program changes record 2 after record 1 has been handled. The
// record is read afresh after a pause, or when the terminal held the pass
// up for more than a tenth of a second since its block was read; within
// that time the block as read gives the keys, and since only the key slots
// are written, the other program's change outside them stays.
TEST_F(RunTest, APauseOrASlowTerminalReadsTheNextRecordAfresh) {
  struct Case {
    const char* name;
    bool pause;
    std::uint64_t held_up;  // microseconds the poll after record 1 takes
    bool read_afresh;
  };
  // The two terminal cases lie one microsecond apart on either side of the limit: 100000 still
  // counts as within the tenth of a second, 100001 does not.
  const std::vector<Case> cases = {
      {"pause", true, 0, true},
      {"slow terminal", false, 100001, true},
      {"within a tenth of a second", false, 100000, false},
  };
  const std::vector<RecordFields> records = Numbered(3);
  std::vector<RecordFields> changed = records;
  // Only record 2 differs between the two databases, so a difference in the outcome can come from
  // no other record.
  changed[1].description = "Rewritten meanwhile";
  const std::string before = DatabaseBytes(records);
  const std::string meanwhile = DatabaseBytes(changed);
  // What a run leaves when it reads record 2 as it is before or after the
  // other program's change.
  MemoryBbs plain(ConfigBytes(ConfigFields{}), kRejectBytes, before);
  // Two undisturbed runs supply the expected records, one over each database, so the test need not
  // work out the key slots itself.
  MemoryBbs other(ConfigBytes(ConfigFields{}), kRejectBytes, meanwhile);
  const std::string record2_as_read = RecordAt(*plain.Run().database, 2);
  const std::string record2_afresh = RecordAt(*other.Run().database, 2);
  // Were the two alike, the cases below could not tell a fresh read from a stale one and would
  // pass either way.
  ASSERT_NE(record2_as_read, record2_afresh);
  std::string record2_kept = RecordAt(meanwhile, 2);
  const std::size_t slots = KeySlotPosition(1) - 1;
  // The record expected when the block as read is used: the other program's new description, but
  // with the keys drawn from the old one. The ten-slot area is treated as one run of bytes
  // starting at slot 1.
  record2_kept.replace(slots, kAllKeySlotsBytes, record2_as_read, slots, kAllKeySlotsBytes);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBbs bbs(ConfigBytes(ConfigFields{}), kRejectBytes, before);
    // Plays the other program. It starts from the file as it is now, with record 1 already
    // renewed, and replaces record 2 alone; putting the whole of meanwhile there would undo record
    // 1.
    auto change = [&] {
      std::string now = *bbs.files.Get(kDatabasePath);
      now.replace(kRecordSize, kRecordSize, RecordAt(meanwhile, 2));
      bbs.files.Put(kDatabasePath, now);
      // Moves the clock only after the change, by the time the poll is to have taken. In the pause
      // case this is 0, so there the fresh read can be due to the pause alone.
      bbs.clock.now += c.held_up;
    };
    if (c.pause) {
      // P, polled after record 1, starts the pause; the change happens during the wait, and x ends
      // it.
      bbs.terminal.keys = {"P", "x"};
      bbs.terminal.on_wait = [&](int) { change(); };
    } else {
      bbs.terminal.on_poll = [&](int polls) {
        // Poll 1 comes after record 1 is written and before record 2 is handled. A later poll
        // would change record 2 when the pass had already gone by it.
        if (polls == 1) change();
      };
    }
    const BbsRun run = bbs.Run();
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(RecordAt(*run.database, 2), c.read_afresh ? record2_afresh : record2_kept);
    EXPECT_EQ(RecordAt(*run.database, 3), RecordAt(*plain.files.Get(kDatabasePath), 3));
    // All three records fit in one block, so an undisturbed pass reads the database once. A fresh
    // read adds just one, which then serves record 3 as well.
    int reads = 0;
    for (const auto& entry : run.log)
      reads += entry.op == MemoryFileSystem::Op::kRead && entry.path == kDatabasePath;
    EXPECT_EQ(reads, c.read_afresh ? 2 : 1);
  }
}

// A single record and the rows its panel should leave, numbered from 1. As it is the last record
// of the pass, its panel is still standing when the run ends.
struct PanelCase {
  const char* name;
  RecordFields record;
  std::vector<std::pair<int, std::string>> rows;
};

// The panel of one record, as a whole run draws it.
class RecordPanelTest : public RunTest, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(RecordPanelTest, RowsAfterTheRun) {
  files.Put(kDatabasePath, DatabaseBytes({GetParam().record}));
  Run();
  for (const auto& [row, text] : GetParam().rows) EXPECT_EQ(Row(row), text) << "row " << row;
}

// "     Desc; " takes 11 columns, so 69 characters end exactly at column 80. With 70 the text
// moves whole to the next row, and everything below it stands one row lower.
const std::string k69(69, 'x');
const std::string k70(70, 'y');

// Six old keys of ten fill their row exactly: 15 + 60 + 5 = 80. The full row costs one more, so
// the screening line stands on row 14 instead of 13. Six new keys would also come to 80, but there
// the sixth goes to the next row. The form feed literal is split in two because the B of Bottom
// would otherwise be read as another hex digit of the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordPanelTest,
    ::testing::Values(
        PanelCase{"UploaderCapitalised",
                  {.name = "A.ZIP", .uploader = "ANNA MARIA LEE", .description = "Hi there"},
                  {{7, "     File Number 1, named 'A.ZIP' from Anna Maria lee"}}},
        PanelCase{"EmptyUploader",
                  {.name = "A.ZIP", .description = "Hi there"},
                  {{7, "     File Number 1, named 'A.ZIP'"}}},
        PanelCase{"AllOldSlotsEmpty",
                  {.description = "Hi there"},
                  {{11, "     Old Keys;"}, {15, "     New Keys; HI THERE"}}},
        PanelCase{"Description69StaysOnItsRow",
                  {.description = k69},
                  {{9, "     Desc; " + k69}, {11, "     Old Keys;"}}},
        PanelCase{"Description70GoesToTheNextRow",
                  {.description = k70},
                  {{9, "     Desc;"}, {10, k70}, {12, "     Old Keys;"}}},
        PanelCase{"SixOldKeysOfTenTakeTwoRows",
                  {.description = "Hi there",
                   .old_keys = {"AAAAAAAAAA", "BBBBBBBBBB", "CCCCCCCCCC", "DDDDDDDDDD",
                                "EEEEEEEEEE", "FFFFFFFFFF"}},
                  {{11,
                    "     Old Keys; AAAAAAAAAA BBBBBBBBBB CCCCCCCCCC DDDDDDDDDD EEEEEEEEEE "
                    "FFFFFFFFFF"},
                   {12, ""},
                   {14, "     HI, THERE"}}},
        PanelCase{"SixNewKeysOfTenPutTheSixthOnTheNextRow",
                  {.description = "AAAAAAAAAA BBBBBBBBBB CCCCCCCCCC DDDDDDDDDD EEEEEEEEEE "
                                  "FFFFFFFFFF"},
                  {{15, "     New Keys; AAAAAAAAAA BBBBBBBBBB CCCCCCCCCC DDDDDDDDDD EEEEEEEEEE"},
                   {16, "FFFFFFFFFF"}}},
        PanelCase{"FormFeedInADescriptionBlanksTheWindow",
                  {.description = "Top\x0C"
                                  "Bottom"},
                  {{1, "BOTTOM"}, {2, ""}, {18, kSummary + "1 files"}}}),
    [](const ::testing::TestParamInfo<PanelCase>& info) { return std::string(info.param.name); });

TEST_F(RunTest, BothVariablesUnsetShowBarOverTheScreenAsItWas) {
  // Without either variable there is no home directory to look in, so the run has to fail before
  // it touches a file; the empty log at the end proves it.
  env.values.clear();
  RunOutcome outcome = Run();
  EXPECT_EQ(outcome.exit_status, 1);
  ASSERT_EQ(outcome.errors.size(), 1u);
  EXPECT_EQ(terminal.invalidations, 0);  // the screen was not cleared
  EXPECT_EQ(terminal.bells, 1);
  // Twelve blanks and 54 characters of text reach column 66. The bar's closing blank in column 67
  // is not part of the row as Row gives it, so it is checked by its colour instead.
  std::string expected_row =
      std::string(12, ' ') + " ERROR: Environment 'WCHOME' and/or 'HOMEPATH' not Set";
  EXPECT_EQ(Row(5), expected_row);
  EXPECT_EQ(console.CellAt(5, 13).attribute, ColourAttribute(30, 4));
  EXPECT_EQ(console.CellAt(5, 67).attribute, ColourAttribute(30, 4));  // the closing blank
  EXPECT_EQ(console.CellAt(5, 68).attribute, ColourAttribute(7, 0));
  EXPECT_EQ(console.Foreground(), 7);
  EXPECT_EQ(console.Background(), 0);
  EXPECT_TRUE(files.Log().empty());
}

TEST_F(RunTest, HomepathIsUsedWhenWchomeIsEmpty) {
  // An empty variable counts as not set, so the search goes on to HOMEPATH.
  env.values["WCHOME"] = "";
  env.values["HOMEPATH"] = "C:\\WC\\";  // already ends in a backslash
  files.Put(kDatabasePath, "");
  EXPECT_EQ(Run().exit_status, 0);
  EXPECT_EQ(Row(18), kSummary + "0 files");
}

// The database directory named in MAKEWILD.DAT, under WCHOME=C:\WC: the
// ALLFILES.DAT renewed is the one it names, never one in the working
// directory.
TEST_F(RunTest, DatabaseDirectoryIsTakenFromTheHome) {
  struct Case {
    const char* name;
    std::string file_db_dir;
    std::string database;
  };
  // A relative directory is put below the home, one that starts with a backslash takes only the
  // drive from it, and one with a drive letter stands as it is.
  const std::vector<Case> cases = {
      {"empty", "", "C:\\WC\\ALLFILES.DAT"},
      {"relative", "FILES\\", "C:\\WC\\FILES\\ALLFILES.DAT"},
      {"one backslash", "\\BBS\\FILEDB\\", "C:\\BBS\\FILEDB\\ALLFILES.DAT"},
      {"drive letter", "D:\\FILEDB\\", "D:\\FILEDB\\ALLFILES.DAT"},
  };
  const std::string before = DatabaseBytes({{.description = "Fresh words"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBbs other(ConfigBytes({.file_db_dir = c.file_db_dir}), "", "");
    other.files.Put(c.database, before);
    // A decoy in the working directory: a run that dropped the directory part would renew this
    // copy, which the last check of the loop would catch.
    other.files.Put("ALLFILES.DAT", before);
    RunOutcome outcome = other.Run();
    EXPECT_EQ(outcome.exit_status, 0);
    // A database that is missing gets created with a notice, so no notice means that the file was
    // found where the configuration puts it.
    EXPECT_TRUE(outcome.notices.empty());
    EXPECT_EQ(other.files.Count(MemoryFileSystem::Op::kWrite, c.database), 1);
    EXPECT_EQ(other.files.Get("ALLFILES.DAT"), before);
  }
}

// One way for a run to fail. The arrange function is called after a good setup with two records
// and before the run, so each case spoils only one thing.
struct FailureCase {
  const char* name;
  std::function<void(MemoryFileSystem&, MapEnvironment&)> arrange;
  const char* cause_fragment;
  // True where the failure comes after the configuration has been read and accepted, since the
  // header is made from its contents.
  bool header_shown;
  bool config_left = true;  // MAKEWILD.DAT is there afterwards
};

class FailureTest : public RunTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailureTest, EndsWithTheBar) {
  files.Put(kDatabasePath, DatabaseBytes(Numbered(2)));
  GetParam().arrange(files, env);
  RunOutcome outcome = Run();
  EXPECT_EQ(outcome.exit_status, 1);
  ASSERT_EQ(outcome.errors.size(), 1u);
  EXPECT_NE(outcome.errors[0].find(GetParam().cause_fragment), std::string::npos)
      << outcome.errors[0];
  // The bar reads the same for every cause, even when the reject list or the database failed; only
  // the line in errors tells them apart. Its 29 characters include the blank at each end.
  EXPECT_EQ(Text(5, 26, 29), " ERROR: Reading MAKEWILD.DAT ");
  EXPECT_EQ(Text(5, 1, 3), " \xC0\xC4");  // the frame stands around the bar
  EXPECT_EQ(console.CellAt(5, 26).attribute, ColourAttribute(30, 4));
  EXPECT_EQ(Row(2).find("Night Owl") != std::string::npos, GetParam().header_shown);
  EXPECT_EQ(files.Exists(kConfigPath), GetParam().config_left);
  // A failure part way through must still close what had been opened.
  EXPECT_EQ(files.OpenFiles(), 0);
  EXPECT_EQ(console.Foreground(), 7);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FailureTest,
    ::testing::Values(
        FailureCase{"MissingConfiguration",
                    [](MemoryFileSystem&, MapEnvironment& env) { env.values["WCHOME"] = "D:\\X"; },
                    "MAKEWILD.DAT", false},
        FailureCase{"EmptyConfigurationIsDeleted",
                    [](MemoryFileSystem& files, MapEnvironment&) { files.Put(kConfigPath, ""); },
                    "MAKEWILD.DAT", false, false},
        FailureCase{
            "MissingRejectList",
            [](MemoryFileSystem& files, MapEnvironment&) { files.Delete(kRejectsPath, "x"); },
            "BADKEYS.LST", true},
        FailureCase{"BbsNameOf36Characters",
                    [](MemoryFileSystem& files, MapEnvironment&) {
                      // Refused by its length alone: the file is otherwise well formed and carries
                      // an accepted version.
                      files.Put(kConfigPath, ConfigBytes({.bbs_name = std::string(36, 'N')}));
                    },
                    "may not be the BBS's configuration", false},
        FailureCase{
            "ReadOnlyDatabase",
            [](MemoryFileSystem& files, MapEnvironment&) { files.RefuseWriting(kDatabasePath); },
            "ALLFILES.DAT", true},
        FailureCase{"DatabaseShortenedUnderTheRun",
                    [](MemoryFileSystem& files, MapEnvironment&) {
                      // Shortens the file while the run is reading it, to less than one record.
                      // Doing so beforehand would only give a database that consists of a
                      // part-record, which is no failure.
                      files.OnRead([&files](const std::string& path) {
                        if (path == kDatabasePath) files.Put(kDatabasePath, std::string(100, 'x'));
                      });
                    },
                    "ALLFILES.DAT", true}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Another program cuts the file to one and a half records once the pass
// has begun: record 1 is renewed, record 2 cannot be read whole, and
// nothing is appended or written over what is left of it.
TEST_F(RunTest, ADatabaseCutUnderThePassIsNeitherExtendedNorWrittenOver) {
  const std::string before = DatabaseBytes(Numbered(3));
  files.Put(kDatabasePath, before);
  // The cut happens once. Without the flag a later read would put the old bytes back and wipe out
  // the renewal of record 1.
  bool cut = false;
  files.OnRead([&](const std::string& path) {
    if (path == kDatabasePath && !cut) {
      cut = true;
      files.Put(kDatabasePath, before.substr(0, 450));
    }
  });
  EXPECT_EQ(Run().exit_status, 1);
  std::string after = *files.Get(kDatabasePath);
  EXPECT_EQ(after.size(), 450u);  // nothing appended
  // What is left of record 2 must be byte for byte as before; the length compared is the 450 bytes
  // less the whole first record.
  EXPECT_EQ(after.substr(kRecordSize), before.substr(kRecordSize, 450 - kRecordSize));
  EXPECT_EQ(files.Count(MemoryFileSystem::Op::kWrite, kDatabasePath), 1);
}

TEST_F(RunTest, RefusedVersionOpensNothingMore) {
  // The version must begin with exactly 3.9, so a comma for the point, a leading blank and an
  // empty version are refused along with older and newer ones.
  for (const char* version : {"3.8", "4.00", "3,90", " 3.90", ""}) {
    MemoryBbs other(ConfigBytes({.bbs_version = version}), "THE\r\n", DatabaseBytes(Numbered(1)));
    RunOutcome outcome = other.Run();
    EXPECT_EQ(outcome.exit_status, 2) << version;
    EXPECT_EQ(outcome.errors,
              std::vector<std::string>{"refused: BBS version \"" + std::string(version) +
                                       "\"; only versions beginning 3.9 work"});
    EXPECT_EQ(outcome.report, "");
    EXPECT_EQ(other.files.Count(MemoryFileSystem::Op::kOpen, kRejectsPath), 0) << version;
    EXPECT_EQ(other.files.Count(MemoryFileSystem::Op::kOpen, kDatabasePath), 0) << version;
    // Rows counts from 0, so index 6 is row 7 of the screen. The header is drawn even for a
    // refused version, as the sysop's name on row 4 shows.
    EXPECT_EQ(other.Rows()[6],
              "            ** Tamrix Only Runs on WildCat Version 3.90 So Far! **");
    EXPECT_NE(other.Rows()[3].find("Sysop: Dana Whitfield"), std::string::npos);
  }
}

TEST_F(RunTest, AcceptedVersions) {
  // The bare 3.9 is enough; no further digit is asked for.
  for (const char* version : {"3.90", "3.91", "3.9"}) {
    MemoryBbs other(ConfigBytes({.bbs_version = version}), "", "");
    EXPECT_EQ(other.Run().exit_status, 0) << version;
  }
}

// Created empty, status 0, but with a warning, which a scheduled run's
// report shows apart from the notices.
TEST_F(RunTest, MissingDatabaseIsCreatedWithAWarning) {
  RunOutcome outcome = Run();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(files.Get(kDatabasePath), std::string());
  EXPECT_EQ(StandardErrorLines(outcome),
            (std::vector<std::string>{
                "tamrix: warning: ALLFILES.DAT was missing; created it empty as " + kDatabasePath,
                "tamrix: 0 records, 0 in use, 0 changed, 0 kept; ran to the end"}));
}

// A list saved with line feeds alone (or LF CR) is read line by line, so
// its words are rejected, and one notice says how to give the list the CR
// LF that DOS tools need.
TEST_F(RunTest, RejectListWithLineFeedsAloneIsReadAsLinesWithANotice) {
#ifdef _WIN32
  const std::string notice = "BADKEYS.LST: LF line ends; copy it into a new Notepad file, save";
#else
  const std::string notice = "BADKEYS.LST: LF line ends; DOS tools need CR LF (unix2dos)";
#endif
  struct Case {
    const char* name;
    std::string rejects;
    bool notice;
  };
  const std::vector<Case> cases = {
      {"CR LF", "THE\r\nFOR\r\n", false},
      {"LF alone", "THE\nFOR\n", true},
      {"LF CR", "THE\n\rFOR\n\r", true},
      {"CR alone", "THE\rFOR\r", false},
      {"mixed with CR LF", "THE\nFOR\r\n", true},
      {"last line ends in LF", "THE\r\nFOR\n", true},
      {"LF CR and LF alone", "THE\n\rFOR\nX\r\n", true},
      // CR CR LF: a CR alone, then CR LF; LF LF: two lines ending in LF alone.
      {"CR CR LF", "THE\r\r\nFOR\r\n", false},
      {"LF LF CR", "THE\n\n\rFOR\r\n", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBbs other(ConfigBytes(ConfigFields{}), c.rejects,
                    DatabaseBytes({{.description = "The best game for you"}}));
    RunOutcome outcome = other.Run();
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(other.Rows()[14], "     New Keys; BEST GAME YOU");
    EXPECT_EQ(outcome.notices,
              c.notice ? std::vector<std::string>{notice} : std::vector<std::string>{});
  }
}

// Lines that cannot match the word meant (a byte-order mark before the
// first, a blank or tab after a word) are matched as they stand, and two
// notices count them and name the first.
TEST_F(RunTest, RejectListLinesWithAMarkOrTrailingBlanksGiveANotice) {
  struct Case {
    const char* name;
    std::string rejects;
    std::vector<std::string> notices;
    const char* new_keys;
  };
  const std::vector<Case> cases = {
      {"clean", "THE\r\nFOR\r\n", {}, "     New Keys; BEST GAME YOU"},
      {"byte-order mark and a trailing blank",
       "\xEF\xBB\xBFTHE\r\nFOR \r\n",
       {"BADKEYS.LST: 2 lines hold a BOM or trailing blank/tab",
        "BADKEYS.LST: they reject no word (first: line 1)"},
       "     New Keys; THE BEST GAME FOR YOU"},
      {"a trailing tab on line 3, a skipped line before it",
       "THE\r\n?\r\nFOR\t\r\n",
       {"BADKEYS.LST: 1 line holds a BOM or trailing blank/tab",
        "BADKEYS.LST: it rejects no word (line 3)"},
       "     New Keys; BEST GAME FOR YOU"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBbs other(ConfigBytes(ConfigFields{}), c.rejects,
                    DatabaseBytes({{.description = "The best game for you"}}));
    RunOutcome outcome = other.Run();
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(other.Rows()[14], c.new_keys);
    EXPECT_EQ(outcome.notices, c.notices);
  }
}

// More than 500 usable lines: the first 500 are the list, and a notice
// says that the rest were not read. Exactly 500, or 500 and then lines that
// are skipped, give none.
TEST_F(RunTest, RejectListOfMoreThan500LinesGivesANotice) {
  // Builds W1 to Wn, words that do not occur in the description, so the list itself rejects
  // nothing there.
  auto lines = [](int n, const std::string& end) {
    std::string text;
    for (int i = 1; i <= n; ++i) text += "W" + std::to_string(i) + end;
    return text;
  };
  struct Case {
    const char* name;
    std::string rejects;
    bool notice;
  };
  const std::string padding(5000, 'x');  // the 500 lines end past the first read
  // An empty line counts towards the 500, while lines such as A? and * do not. Ctrl-Z ends the
  // list, so the GAME behind it neither counts nor gives a notice.
  const std::vector<Case> cases = {
      {"500", lines(500, "\r\n"), false},
      {"501", lines(501, "\r\n"), true},
      {"501, the last without a line end", lines(500, "\r\n") + "GAME", true},
      {"500 and an empty line", lines(500, "\r\n") + "\r\n", true},
      {"500 and skipped lines", lines(500, "\r\n") + "A?\r\n*\r\n", false},
      {"500 and Ctrl-Z", lines(500, "\r\n") + "\x1a" + "GAME\r\n", false},
      {"long lines, 500", lines(499, padding + "\r\n") + "W500\r\n", false},
      {"long lines, 501", lines(500, padding + "\r\n") + "GAME\r\n", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBbs other(ConfigBytes(ConfigFields{}), c.rejects,
                    DatabaseBytes({{.description = "The best game for you"}}));
    RunOutcome outcome = other.Run();
    EXPECT_EQ(outcome.exit_status, 0);
    // GAME, if it stands after the 500th line, is not rejected.
    EXPECT_EQ(other.Rows()[14], "     New Keys; THE BEST GAME FOR YOU");
    const std::vector<std::string> notice = {
        "BADKEYS.LST: over 500 usable lines; the rest were not read"};
    EXPECT_EQ(outcome.notices, c.notice ? notice : std::vector<std::string>{});
  }
}

TEST_F(RunTest, SignalEndsThePassBetweenTwoRecords) {
  std::vector<RecordFields> records = Numbered(5);
  std::string before = DatabaseBytes(records);
  files.Put(kDatabasePath, before);
  terminal.on_poll = [this](int polls) {
    // The second poll follows the write of record 2, so that record is finished and record 3 is
    // never begun: two writes, and every byte from record 3 on unchanged.
    if (polls == 2) terminal.signal = 15;
  };
  RunOutcome outcome = Run();
  EXPECT_EQ(outcome.exit_status, 128 + 15);
  EXPECT_EQ(outcome.signal, 15);
  EXPECT_EQ(files.Count(MemoryFileSystem::Op::kWrite, kDatabasePath), 2);
  EXPECT_EQ(files.OpenFiles(), 0);
  EXPECT_EQ(Row(18), "");  // no summary
  std::string after = *files.Get(kDatabasePath);
  EXPECT_EQ(after.substr(2 * kRecordSize), before.substr(2 * kRecordSize));
}

TEST_F(RunTest, SignalDuringAPauseEndsTheRun) {
  files.Put(kDatabasePath, DatabaseBytes(Numbered(3)));
  terminal.keys = {"P"};
  // The signal arrives with the same poll that hands over P, and no further key is queued, so
  // nothing but the signal can end the pause. The status is 128 + 1 = 129, with record 1 alone
  // written.
  terminal.on_poll = [this](int) { terminal.signal = 1; };
  RunOutcome outcome = Run();
  EXPECT_EQ(outcome.exit_status, 129);
  EXPECT_EQ(files.Count(MemoryFileSystem::Op::kWrite, kDatabasePath), 1);
}

}  // namespace
}  // namespace tamrix
