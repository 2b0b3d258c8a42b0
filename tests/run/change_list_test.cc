// The change list: its rows as text, the list a run writes beside its
// database, and the checks a list passes before it is restored.

#include "run/change_list.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bbs/csv.h"
#include "run/restore.h"
#include "run/run.h"
#include "support/bbs_fixture.h"
#include "support/memory_bbs.h"
#include "support/memory_file_system.h"

namespace tamrix {
namespace {

using Op = MemoryFileSystem::Op;
using Fields = std::vector<std::string>;

const std::string kListPath = "plan.csv";
const std::string kHeader = "record,name,description,old_keys,new_keys,old_slots,new_slots\r\n";

// Positions in a record count from 1, hence the - 1 for the string offset. The block is 66 bytes
// long: six slots, each a length byte and ten characters.
std::string SlotsOf(const std::string& record) {
  return record.substr(KeySlotPosition(1) - 1, kAllKeySlotsBytes);
}

std::string SlotsHex(const KeySlots& slots) {
  std::string hex;
  for (std::uint8_t byte : slots) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  return hex;
}

// The string must hold at least the bytes of all the slots, since memcpy copies slots.size() bytes
// without looking at its length.
std::string Hex(const std::string& bytes) {
  KeySlots slots;
  std::memcpy(slots.data(), bytes.data(), slots.size());
  return SlotsHex(slots);
}

// The rows of a list's text.
std::vector<Fields> ListRows(const std::string& text) {
  std::size_t at = 0;
  CsvReader reader([&](char* buffer, std::size_t size) {
    const std::size_t n = std::min(size, text.size() - at);
    std::memcpy(buffer, text.data() + at, n);
    at += n;
    return n;
  });
  std::vector<Fields> rows;
  for (CsvRow row; reader.Next(row);) {
    EXPECT_EQ(row.error, "") << row.line;
    rows.emplace_back(row.fields.begin(), row.fields.end());
  }
  return rows;
}

TEST(ChangeRowTest, TextFieldsAreGlyphsAndSlotsAreHex) {
  // The description is built with its length, 17, because it holds a zero byte at which a plain
  // literal would end. Of the three keys, the second is only there to be blanked out below.
  RecordFields fields{.name = std::string("\x01M\x80,X.ZIP"),
                      .description = std::string("say \"hi\"\r\n\0\xFF\x7F end", 17),
                      .old_keys = {"OLD", "X", "LONGER"}};
  FileRecord as_read = MakeRecord(fields);
  // Slot 2 empty (length byte 0); slot 3's length of 12 runs on into slot 4:
  // its length byte 0 and a filler byte 0xA5.
  as_read.bytes[KeySlotPosition(2) - 1] = 0;
  // The field then reads LONGER, its four padding blanks, slot 4's length byte 0 (shown as a
  // blank) and the filler 0xA5 (shown as a capital N with tilde). That is why five blanks stand
  // before the last glyph in both key columns expected below.
  as_read.bytes[KeySlotPosition(3) - 1] = 12;
  const KeySlots old_slots = KeySlotsOf(as_read);
  FileRecord renewed = as_read;
  // Slots 1 and 2 are replaced and slot 3 keeps its overlong length, so the new keys end in the
  // same run-on text as the old ones.
  PutKeySlot(renewed, 1, EncodeKeySlot("SAY"));
  PutKeySlot(renewed, 2, EncodeKeySlot("HI"));

  // The text starts with a character of its own to show that the row is appended and what stood
  // there is kept.
  std::string text = "x";
  AppendChangeRow(42, as_read, KeySlotsOf(renewed), text);
  EXPECT_EQ(text,
            "x42,"
            // 1 as the smiling face, 0x80 as C cedilla; quoted for the comma.
            "\"\xE2\x98\xBAM\xC3\x87,X.ZIP\","
            // CR, LF as their symbols, 0 and 255 as blanks, 127 as the house.
            "\"say \"\"hi\"\"\xE2\x99\xAA\xE2\x97\x99  \xE2\x8C\x82 end\","
            "OLD LONGER     \xC3\x91,"
            "SAY HI LONGER     \xC3\x91," +
                SlotsHex(old_slots) + "," + SlotsHex(KeySlotsOf(renewed)) + "\r\n");
  // The first 12 bytes in hex: length 3, the letters OLD, seven padding blanks, then the 0 that is
  // slot 2's length byte. An emptied slot is listed by its bytes, even though the keys column
  // skips it.
  EXPECT_EQ(SlotsHex(old_slots).substr(0, 24), "034f4c442020202020202000");
}

// The keys column as the record itself gives it.
std::string PlainKeys(const FileRecord& record) {
  // Each slot is read from the whole record as a text field, so a length above ten runs on into
  // the next slot or past the last one, as the list has to show it. Empty keys are skipped and add
  // no blank, so the others stay one blank apart.
  std::string text;
  for (int slot = 1; slot <= kKeyCount; ++slot) {
    const std::string key = ListText(ReadTextField(record, KeySlotPosition(slot)));
    if (!key.empty()) text += (text.empty() ? "" : " ") + key;
  }
  return text;
}

// A field whose length byte runs on into the key slots, or a key's on past
// them, shows what stands there: the new slots in the name, the description
// and the new keys, the old ones in the old keys; past the slots, the rest
// of the record.
TEST(ChangeRowTest, FieldsThatRunIntoTheSlotsShowTheSlotsInPlace) {
  struct Case {
    const char* name;
    int position;  // of the length byte made longer
    std::uint8_t length;
    bool new_slot;  // the length byte is one of the new slots
  };
  // Worked example for the last case: a slot holds ten characters, so a length of 15 in slot 1
  // also takes in slot 2's length byte and the first four characters of slot 2.
  const Case cases[] = {
      {"name across the slots", kFileNamePosition, 255, false},
      {"description to the record's end", kDescriptionPosition, 255, false},
      {"description into slot 1", kDescriptionPosition, 75, false},
      {"old last key past the slots", KeySlotPosition(6), 90, false},
      {"new last key past the slots", KeySlotPosition(6), 90, true},
      {"new first key into slot 2", KeySlotPosition(1), 15, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileRecord as_read =
        MakeRecord({.name = "A.ZIP", .description = "some words", .old_keys = {"OLD", "KEYS"}});
    // The bytes after the slots get letters that change with the position, so a run-on field that
    // starts or stops one byte off gives a different text. Without this the end of the record
    // might look the same at each offset.
    for (int p = KeySlotPosition(1) + kAllKeySlotsBytes; p <= kRecordSize; ++p) {
      as_read.bytes[p - 1] = static_cast<std::uint8_t>('a' + p % 26);
    }
    // An overlong length outside the new slots goes in before the copy, so that the old and the
    // new record both have it.
    if (!c.new_slot) as_read.bytes[c.position - 1] = c.length;
    FileRecord renewed = as_read;
    PutKeySlot(renewed, 1, EncodeKeySlot("NEW"));
    // This has to follow PutKeySlot, which would otherwise overwrite the length byte when the case
    // is about slot 1. The old record keeps its sound length, so its keys column must not run on.
    if (c.new_slot) renewed.bytes[c.position - 1] = c.length;
    std::string text;
    AppendChangeRow(3, as_read, KeySlotsOf(renewed), text);
    const std::vector<Fields> rows = ListRows(text);
    ASSERT_EQ(rows.size(), 1u);
    // Both sizes are asserted because the lines below index the row without a check.
    ASSERT_EQ(rows[0].size(), 7u);
    EXPECT_EQ(rows[0][1], ListText(ReadTextField(renewed, kFileNamePosition)));
    EXPECT_EQ(rows[0][2], ListText(ReadTextField(renewed, kDescriptionPosition)));
    EXPECT_EQ(rows[0][3], PlainKeys(as_read));
    EXPECT_EQ(rows[0][4], PlainKeys(renewed));
  }
}

// Plain bytes are copied eight at a time; a byte that is not its own glyph
// or calls for quotes, wherever it falls in a text (in a word or in the
// part-word at its end, also at the record's last bytes), still shows as its
// glyph, and only a comma or a double quote quotes the cell.
TEST(ChangeRowTest, AnOddByteAnywhereShowsAsItsGlyph) {
  const char odd_bytes[] = {',', '"', '\x7F', '\x1F', '\0', '\x80', '\xFF'};
  // The description's length byte, its text and the odd byte's place; 255
  // runs the description to the record's end.
  struct Shape {
    std::size_t length;
    std::size_t at;
  };
  std::vector<Shape> shapes;
  for (std::size_t length = 1; length <= 17; ++length) {
    for (std::size_t at = 0; at < length; ++at) shapes.push_back({length, at});
  }
  constexpr std::size_t kToTheEnd = kRecordSize - kDescriptionPosition;
  for (std::size_t at = kToTheEnd - 10; at < kToTheEnd; ++at) shapes.push_back({255, at});
  for (char odd : odd_bytes) {
    for (const Shape& shape : shapes) {
      SCOPED_TRACE("byte " + std::to_string(static_cast<unsigned char>(odd)) + ", length " +
                   std::to_string(shape.length) + ", at " + std::to_string(shape.at));
      FileRecord as_read = MakeRecord({.name = "A.ZIP", .old_keys = {"OLD"}});
      for (int p = kDescriptionPosition + 1; p <= kRecordSize; ++p) as_read.bytes[p - 1] = 'd';
      as_read.bytes[kDescriptionPosition - 1] = static_cast<std::uint8_t>(shape.length);
      as_read.bytes[kDescriptionPosition + shape.at] = static_cast<std::uint8_t>(odd);
      std::string text;
      AppendChangeRow(1, as_read, KeySlotsOf(as_read), text);
      const std::string description(ReadTextField(as_read, kDescriptionPosition));
      const std::vector<Fields> rows = ListRows(text);
      ASSERT_EQ(rows.size(), 1u);
      ASSERT_EQ(rows[0].size(), 7u);
      EXPECT_EQ(rows[0][2], ListText(description));
      EXPECT_EQ(text.substr(0, 9) == "1,A.ZIP,\"", odd == ',' || odd == '"');
    }
  }
}

// A cell of a row stands between double quotes only when its bytes hold a
// comma or a double quote; the keys cell is one cell, quoted when any key
// needs it; a formula's apostrophe goes inside the quotes.
TEST(ChangeRowTest, CellsAreQuotedOnlyWhenTheyMustBe) {
  struct Case {
    const char* label;
    std::string description;
    std::vector<std::string> old_keys;
    std::string expected;  // the description and old keys cells
  };
  const Case cases[] = {
      {"plain", "QWK mail reader", {"QWK", "MAIL"}, "QWK mail reader,QWK MAIL"},
      {"empty", "", {}, ","},
      {"a comma in one key", "x", {"A", "B,C"}, "x,\"A B,C\""},
      {"a double quote in one key", "x", {"\"", "Z"}, "x,\"\"\" Z\""},
      {"a formula with a comma", "=1,2", {"-"}, "\"'=1,2\",'-"},
      {"a single quote", "can't", {"IT'S"}, "can't,IT'S"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FileRecord as_read =
        MakeRecord({.name = "N.ZIP", .description = c.description, .old_keys = c.old_keys});
    FileRecord renewed = as_read;
    for (int slot = 1; slot <= kKeyCount; ++slot) PutKeySlot(renewed, slot, EncodeKeySlot("K"));
    std::string text;
    AppendChangeRow(1, as_read, KeySlotsOf(renewed), text);
    EXPECT_EQ(text, "1,N.ZIP," + c.expected + ",K K K K K K," + SlotsHex(KeySlotsOf(as_read)) +
                        "," + SlotsHex(KeySlotsOf(renewed)) + "\r\n");
  }
}

// A cell that a spreadsheet would take for a formula is written as text (a
// leading apostrophe), the name's too; the slots stand as they are.
struct SpreadsheetCase {
  // The label becomes the last part of the test's name, so it may hold only letters, digits and
  // underscores and must differ from case to case.
  const char* label;
  std::string name;
  std::string description;
  std::vector<std::string> old_keys;
  // Goes into slot 1 alone. Any further old key stays in its slot and shows up in the new keys as
  // well.
  std::string new_key;
  Fields expected;  // name, description, old_keys, new_keys
};

class SpreadsheetCellTest : public ::testing::TestWithParam<SpreadsheetCase> {};

TEST_P(SpreadsheetCellTest, FormulaLeadsBecomeText) {
  const SpreadsheetCase& c = GetParam();
  FileRecord as_read =
      MakeRecord({.name = c.name, .description = c.description, .old_keys = c.old_keys});
  const KeySlots old_slots = KeySlotsOf(as_read);
  FileRecord renewed = as_read;
  PutKeySlot(renewed, 1, EncodeKeySlot(c.new_key));
  std::string text;
  AppendChangeRow(7, as_read, KeySlotsOf(renewed), text);
  const std::vector<Fields> rows = ListRows(text);
  ASSERT_EQ(rows.size(), 1u);
  const Fields& row = rows[0];
  ASSERT_EQ(row.size(), 7u);
  // The half-open range covers columns 1 to 4, the text cells. The record number before them and
  // the two slot columns after them are left out.
  EXPECT_EQ(Fields(row.begin() + 1, row.begin() + 5), c.expected);
  // The hex columns are compared with the record's own bytes: the apostrophe is a matter of the
  // text cells and must not reach what a restore puts back.
  EXPECT_EQ(row[5], SlotsHex(old_slots));
  EXPECT_EQ(row[6], SlotsHex(KeySlotsOf(renewed)));
}

INSTANTIATE_TEST_SUITE_P(
    Cells, SpreadsheetCellTest,
    ::testing::Values(
        SpreadsheetCase{"EqualsSign",
                        "A.ZIP",
                        "=HYPERLINK(\"http://x\")",
                        {"=1+1"},
                        "HYPERLINK",
                        {"A.ZIP", "'=HYPERLINK(\"http://x\")", "'=1+1", "HYPERLINK"}},
        SpreadsheetCase{"PlusMinusAt",
                        "-A.ZIP",
                        "+cmd|' /C calc'!A0",
                        {"-2", "OLD"},
                        "@SUM",
                        {"'-A.ZIP", "'+cmd|' /C calc'!A0", "'-2 OLD", "'@SUM OLD"}},
        SpreadsheetCase{
            "AtName", "@X.ZIP", "@SUM(A1)", {}, "SUM", {"'@X.ZIP", "'@SUM(A1)", "", "SUM"}},
        SpreadsheetCase{"CalcName",
                        "=calc|a!z",
                        "a file",
                        {"OLD"},
                        "FILE",
                        {"'=calc|a!z", "a file", "OLD", "FILE"}},
        // Only the first character counts; a blank before it is no lead.
        SpreadsheetCase{"InsideOrAfterABlank",
                        "B.ZIP",
                        " =1 and a-b",
                        {"A=B"},
                        "A-B",
                        {"B.ZIP", " =1 and a-b", "A=B", "A-B"}},
        SpreadsheetCase{"AlreadyAnApostrophe",
                        "C.ZIP",
                        "'quoted",
                        {"'X"},
                        "Y",
                        {"C.ZIP", "'quoted", "'X", "Y"}}),
    [](const ::testing::TestParamInfo<SpreadsheetCase>& info) { return info.param.label; });

TEST(ChangeRowTest, SlotsHexReadsEitherCase) {
  KeySlots slots;
  // The values wrap at 256 and give 5, 42, 79 and 116 for the first four bytes, which is the
  // 052a4f74 expected below. As 37 is odd, no two of the 66 bytes are alike, so a swapped or
  // skipped byte would show.
  for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = static_cast<std::uint8_t>(i * 37 + 5);
  const std::string hex = SlotsHex(slots);
  EXPECT_EQ(hex.size(), 132u);
  EXPECT_EQ(hex.substr(0, 8), "052a4f74");
  std::string upper = hex;
  // The cast to unsigned char is needed because toupper is undefined for a negative char.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  KeySlots read{};
  EXPECT_TRUE(ParseSlotsHex(upper, read));
  EXPECT_EQ(read, slots);
  // The four refusals: 131 digits, 133 digits, then two texts of the right length whose first
  // character is no hex digit. Replacing a character instead of adding one keeps the length at
  // 132, so the digit check is what refuses them.
  EXPECT_FALSE(ParseSlotsHex(hex.substr(1), read));
  EXPECT_FALSE(ParseSlotsHex(hex + "0", read));
  EXPECT_FALSE(ParseSlotsHex("g" + hex.substr(1), read));
  EXPECT_FALSE(ParseSlotsHex(" " + hex.substr(1), read));
}

// Whole runs with a change list on the in-memory BBS.
class ChangeListRunTest : public ::testing::Test, protected MemoryBbs {
 protected:
  using MemoryBbs::Run;

  // Creates the list first and then runs with it, as the run takes a writer that already exists. A
  // null writer is reported with EXPECT, because ASSERT cannot be used in a function that returns
  // a value.
  BbsRun RunWithList(bool dry_run = false) {
    std::string cause;
    list_ = CreateChangeList(files, kListPath, cause);
    EXPECT_NE(list_, nullptr) << cause;
    RunOptions options;
    options.dry_run = dry_run;
    options.changes = list_.get();
    return Run(options);
  }

  // Owns the writer, while the options carry a bare pointer to it. Kept in the fixture, it
  // outlives the run; a second RunWithList in the same test replaces it.
  std::unique_ptr<ChangeListWriter> list_;
};

// Records 1 and 4 are the ones a run changes, and several tests below count on that. Record 2 is
// marked as not in use, and record 3 already holds the keys that its description gives.
const std::vector<RecordFields> kRecords = {
    {.name = "ZAPDISK.ZIP", .description = "The best game, for 486", .old_keys = {"GAME", "DOS"}},
    {.status = 1, .name = "GONE.ZIP", .description = "Not in use"},
    {.name = "SAME.ZIP", .description = "kept keys", .old_keys = {"KEPT", "KEYS"}},
    {.name = "QWKMAIL.ZIP", .description = "QWK \"mail\" reader"},
};

TEST_F(ChangeListRunTest, RowsAreTheRecordsWhoseSlotsChange) {
  const std::string before = DatabaseBytes(kRecords);
  files.Put(kDatabasePath, before);
  const BbsRun run = RunWithList();
  ASSERT_EQ(run.exit_status, 0) << run.errors[0];
  const std::string after = *run.database;
  const std::string list = *files.Get(kListPath);
  EXPECT_EQ(list.substr(0, kHeader.size()), kHeader);

  // The expected rows come from comparing the database before and after the run, so the slot
  // columns are checked against the bytes really written. The text columns are left empty here and
  // filled in by hand below.
  std::vector<Fields> expected = {Fields(kChangeListColumns.begin(), kChangeListColumns.end())};
  for (int n = 1; n <= static_cast<int>(kRecords.size()); ++n) {
    const std::string old_record = RecordAt(before, n);
    const std::string new_record = RecordAt(after, n);
    if (old_record == new_record) continue;
    expected.push_back(
        {std::to_string(n), "", "", "", "", Hex(SlotsOf(old_record)), Hex(SlotsOf(new_record))});
  }
  // The header and two rows. The assertion also guards the indexes used next.
  ASSERT_EQ(expected.size(), 3u);  // records 1 and 4
  expected[1][1] = "ZAPDISK.ZIP";
  expected[1][2] = "The best game, for 486";
  expected[1][3] = "GAME DOS";
  expected[1][4] = "BEST GAME";
  expected[2][1] = "QWKMAIL.ZIP";
  expected[2][2] = "QWK \"mail\" reader";
  expected[2][3] = "";
  // Quotes belong to the key itself. They are doubled in the file, and ListRows has undone that by
  // the time of the comparison.
  expected[2][4] = "QWK \"MAIL\" READER";
  EXPECT_EQ(ListRows(list), expected);
  // Every line ends in CR LF; no LF stands alone.
  EXPECT_EQ(list.substr(list.size() - 2), "\r\n");
  // Looks at the byte before each LF in the whole text, not just at the end of the list.
  for (std::size_t at = list.find('\n'); at != std::string::npos; at = list.find('\n', at + 1)) {
    EXPECT_EQ(list[at - 1], '\r') << at;
  }
}

// The writes of a run, in order: "list" for the change list, "record N"
// for a database write of a record whose bytes changed.
std::vector<std::string> Writes(const BbsRun& run, const std::string& before) {
  // A write to any path but the list's is taken for a database write, so this suits runs that
  // write to nothing else.
  std::vector<std::string> writes;
  for (const auto& entry : run.log) {
    if (entry.op != Op::kWrite) continue;
    if (entry.path == kListPath) {
      writes.push_back("list");
      continue;
    }
    // The offset counts bytes from 0 and records count from 1, so a write inside the fourth
    // record, from offset 3 * kRecordSize on, gives 4.
    const int n = static_cast<int>(entry.offset / kRecordSize) + 1;
    // Compares the database after the run with the one before it. A write that puts back the bytes
    // already there leaves no entry.
    if (RecordAt(*run.database, n) != RecordAt(before, n)) {
      writes.push_back("record " + std::to_string(n));
    }
  }
  return writes;
}

TEST_F(ChangeListRunTest, EachRowIsWrittenBeforeItsRecord) {
  const std::string before = DatabaseBytes(kRecords);
  files.Put(kDatabasePath, before);
  const BbsRun run = RunWithList();
  ASSERT_EQ(run.exit_status, 0);
  // The first list entry is the header. After that each row comes just before its record, so a run
  // that stops in between has listed a change it did not make, but has made no change that is
  // missing from the list.
  EXPECT_EQ(Writes(run, before),
            (std::vector<std::string>{"list", "list", "record 1", "list", "record 4"}));
}

TEST_F(ChangeListRunTest, ADryRunListsTheSameRowsAndWritesOnlyTheList) {
  const std::string before = DatabaseBytes(kRecords);
  files.Put(kDatabasePath, before);
  const BbsRun dry = RunWithList(true);
  ASSERT_EQ(dry.exit_status, 0);
  EXPECT_EQ(*dry.database, before);
  // The log is searched for deletes as well as writes, since both would change a file. The list is
  // the one path at which they may occur.
  for (const auto& entry : dry.log) {
    if (entry.op == Op::kWrite || entry.op == Op::kDelete) {
      EXPECT_EQ(entry.path, kListPath);
    }
  }
  // The planned text is copied out and the file deleted, because the real run makes its list at
  // the same path. The dry run left the database as it was, so both runs start from the same bytes
  // and their lists must agree byte for byte.
  const std::string planned = *files.Get(kListPath);
  files.Delete(kListPath, "test");
  const BbsRun real = RunWithList();
  ASSERT_EQ(real.exit_status, 0);
  EXPECT_EQ(*files.Get(kListPath), planned);
}

TEST_F(ChangeListRunTest, APassThatChangesNothingLeavesTheHeaderAlone) {
  files.Put(kDatabasePath,
            DatabaseBytes(
                {{.name = "SAME.ZIP", .description = "kept keys", .old_keys = {"KEPT", "KEYS"}}}));
  const BbsRun run = RunWithList();
  EXPECT_EQ(run.exit_status, 0);
  // A header without rows says that the pass ran and found nothing to change. A run that never
  // reaches its pass leaves no file at all, as the next test shows.
  EXPECT_EQ(files.Get(kListPath), kHeader);
}

// The list is made for its owner alone; once the database is open, and
// before its first row, it is open to whom the database is, for reading
// and writing only.
TEST_F(ChangeListRunTest, TheListIsNoMoreOpenThanTheDatabase) {
  struct Case {
    const char* name;
    std::uint32_t database;  // 0: no database, it is created
    bool dry_run;
    std::uint32_t list;
  };
  const Case cases[] = {
      {"owner alone", 0600, false, 0600},
      {"group reads", 0640, false, 0640},
      {"all read, group writes", 0664, false, 0664},
      {"execute bits are not taken", 0755, false, 0644},
      {"read only", 0444, false, 0444},
      {"a dry run", 0640, true, 0640},
      {"created as it was missing", 0, false, 0666},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBbs bbs;
    if (c.database != 0) {
      bbs.files.Put(kDatabasePath, DatabaseBytes(kRecords));
      bbs.files.SetMode(kDatabasePath, c.database);
    }
    std::string cause;
    std::unique_ptr<ChangeListWriter> list = CreateChangeList(bbs.files, kListPath, cause);
    ASSERT_NE(list, nullptr) << cause;
    EXPECT_EQ(bbs.files.Mode(kListPath), 0600u);
    std::vector<std::uint32_t> at_writes;
    bbs.files.OnWrite([&](const std::string& path) {
      if (path == kListPath) at_writes.push_back(bbs.files.Mode(kListPath));
    });
    RunOptions options;
    options.dry_run = c.dry_run;
    options.changes = list.get();
    const BbsRun run = bbs.Run(options);
    ASSERT_EQ(run.exit_status, 0) << run.errors[0];
    ASSERT_FALSE(at_writes.empty());
    EXPECT_EQ(at_writes.front(), c.list);
    EXPECT_EQ(bbs.files.Mode(kListPath), c.list);
  }
}

TEST_F(ChangeListRunTest, ARunThatEndsBeforeItsPassRemovesTheList) {
  struct Case {
    const char* name;
    // Breaks one thing in a fresh BBS before the list is created, so no case affects the next.
    std::function<void(MemoryBbs&)> set_up;
    int status;
  };
  const Case cases[] = {
      {"version refused",
       [](MemoryBbs& bbs) { bbs.files.Put(kConfigPath, ConfigBytes({.bbs_version = "4.01"})); },
       kExitRefused},
      {"BADKEYS.LST missing", [](MemoryBbs& bbs) { bbs.files.Delete(kRejectsPath, "test"); },
       kExitError},
      {"no home directory", [](MemoryBbs& bbs) { bbs.env.values.clear(); }, kExitError},
      {"a signal before the pass", [](MemoryBbs& bbs) { bbs.terminal.signal = 15; }, 128 + 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBbs bbs;
    bbs.files.Put(kDatabasePath, DatabaseBytes(kRecords));
    c.set_up(bbs);
    std::string cause;
    std::unique_ptr<ChangeListWriter> list = CreateChangeList(bbs.files, kListPath, cause);
    ASSERT_NE(list, nullptr);
    RunOptions options;
    options.changes = list.get();
    const BbsRun run = bbs.Run(options);
    EXPECT_EQ(run.exit_status, c.status);
    EXPECT_FALSE(bbs.files.Exists(kListPath));
    // The writer is still alive at this point, so the list's file has been closed by the run
    // itself and not by the writer's destructor.
    EXPECT_EQ(run.open_files, 0);
  }
}

TEST_F(ChangeListRunTest, AFailedRowEndsTheRunBeforeItsRecordIsWritten) {
  const std::string before = DatabaseBytes(kRecords);
  files.Put(kDatabasePath, before);
  // Which write of the run (of any file, from 1) is each row of the list.
  std::vector<int> row_writes;
  // A clean run shows which writes are rows. The numbers are taken from its log because the count
  // includes database writes, which fall between the rows.
  const BbsRun clean = RunWithList();
  int nth = 0;
  for (const auto& entry : clean.log) {
    if (entry.op != Op::kWrite) continue;
    ++nth;
    // The header is the list's write at offset 0, so any later offset belongs to a row.
    if (entry.path == kListPath && entry.offset > 0) row_writes.push_back(nth);
  }
  ASSERT_EQ(row_writes.size(), 2u);  // records 1 and 4
  for (std::size_t row = 0; row < row_writes.size(); ++row) {
    SCOPED_TRACE(row);
    // Starts from the same database bytes as the clean run, so that the writes come in the same
    // order and the number found there hits the same row.
    MemoryBbs bbs(ConfigBytes({}), kRejectBytes, before);
    std::string cause;
    std::unique_ptr<ChangeListWriter> list = CreateChangeList(bbs.files, kListPath, cause);
    bbs.files.InjectFault(Op::kWrite, row_writes[row], MemoryFileSystem::kENOSPC);
    RunOptions options;
    options.changes = list.get();
    const BbsRun run = bbs.Run(options);
    EXPECT_EQ(run.exit_status, kExitError);
    ASSERT_FALSE(run.errors.empty());
    EXPECT_TRUE(run.errors[0].starts_with("change list: cannot write plan.csv at byte "))
        << run.errors[0];
    EXPECT_TRUE(run.errors[0].ends_with(": No space left on device")) << run.errors[0];
    const std::string after = *run.database;
    EXPECT_EQ(RecordAt(after, 4), RecordAt(before, 4));
    // When the first row fails (row 0), record 1 must be unchanged. When the second fails (row 1),
    // record 1 has been written already and must differ. The list then has row + 1 lines: the
    // header alone, or the header and the row of record 1.
    EXPECT_EQ(RecordAt(after, 1) == RecordAt(before, 1), row == 0);
    // The list stays, with the rows of the records written.
    EXPECT_EQ(ListRows(*bbs.files.Get(kListPath)).size(), row + 1);
  }
}

// The row of record 3 is held up for 3 s by the system (a slow disk or
// share), far longer than a record is kept from its read, and meanwhile
// another program edits record 3's uploader: the edit stays, since no byte
// of a record but its key slots is ever written.
TEST_F(ChangeListRunTest, AStalledRowLosesNothingAnotherProgramWrote) {
  const std::vector<RecordFields> records = {
      {.name = "ONE.ZIP", .uploader = "ANN", .description = "first file"},
      {.name = "TWO.ZIP", .uploader = "BOB", .description = "second file"},
      {.name = "THREE.ZIP", .uploader = "CY", .description = "third file"},
  };
  const std::string before = DatabaseBytes(records);
  files.Put(kDatabasePath, before);
  // A run without a list on the same records gives the key slots to expect.
  MemoryBbs alone(ConfigBytes({}), kRejectBytes, before);
  const std::string renewed = *alone.Run().database;
  std::string edited;
  int list_writes = 0;
  // The path is compared first, so the counter goes up for writes to the list and not for database
  // writes in between. The callback acts once, on the fourth of them.
  files.OnWrite([&](const std::string& path) {
    // The header, then the rows of records 1, 2 and 3.
    if (path != kListPath || ++list_writes != 4) return;
    std::string now = *files.Get(kDatabasePath);
    // Two records come before record 3, and the field position counts from 1, hence the - 1. The
    // nine bytes are the length byte 8 and the eight characters of NEW NAME.
    now.replace(2 * kRecordSize + kUploaderPosition - 1, 9, "\x08NEW NAME");
    files.Put(kDatabasePath, now);
    edited = now;
    // The clock counts microseconds, so this is the 3 s of the stall; no real time passes.
    clock.now += 3000000;
  });
  const BbsRun run = RunWithList();
  ASSERT_EQ(run.exit_status, 0);
  // An empty string means that the callback never got as far as the edit, and the checks below
  // would then prove nothing.
  ASSERT_FALSE(edited.empty());
  std::string expected = RecordAt(edited, 3);
  const std::size_t slots = KeySlotPosition(1) - 1;
  // The expected record is the edited one with the renewed slots laid over it. Had the run written
  // back the whole record as it was read before the stall, the old uploader would return.
  expected.replace(slots, kAllKeySlotsBytes, RecordAt(renewed, 3), slots, kAllKeySlotsBytes);
  EXPECT_EQ(RecordAt(*run.database, 3), expected);
  EXPECT_EQ(ReadTextField(RecordOf(RecordAt(*run.database, 3)), kUploaderPosition), "NEW NAME");
  EXPECT_EQ(run.database->substr(0, 2 * kRecordSize), renewed.substr(0, 2 * kRecordSize));
}

// A BBS file that is missing, named after --changes: the list is created in
// its place and would then be read (or written) as that file. The run ends
// before its pass, writes nothing and removes the list.
TEST_F(ChangeListRunTest, TheListIsNeverOneOfTheBbsFiles) {
  struct Case {
    const char* name;
    std::string path;
    const char* subject;
    bool dry_run;
    const char* note = "";  // after the cause
  };
  const std::vector<Case> cases = {
      {"missing BADKEYS.LST", kRejectsPath, "BADKEYS.LST", false},
      {"missing BADKEYS.LST, dry run", kRejectsPath, "BADKEYS.LST", true},
      {"missing ALLFILES.DAT", kDatabasePath, "ALLFILES.DAT", false},
      {"missing ALLFILES.DAT, dry run", kDatabasePath, "ALLFILES.DAT", true},
      {"missing MakeWild.dat", kConfigPath, "MAKEWILD.DAT", false,
       "; the home directory is WCHOME=C:\\WC"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBbs bbs(ConfigBytes({}), kRejectBytes, DatabaseBytes(kRecords));
    // Creating the list at the path of the file just removed leaves a file there, so a plain test
    // for existence would succeed. The run has to notice that this file is its own list.
    bbs.files.Delete(c.path, "test");
    std::string cause;
    std::unique_ptr<ChangeListWriter> list = CreateChangeList(bbs.files, c.path, cause);
    ASSERT_NE(list, nullptr) << cause;
    RunOptions options;
    options.dry_run = c.dry_run;
    options.changes = list.get();
    const BbsRun run = bbs.Run(options);
    EXPECT_EQ(run.exit_status, kExitError);
    ASSERT_FALSE(run.errors.empty());
    EXPECT_EQ(run.errors[0], std::string(c.subject) + ": " + c.path + " is the change list " +
                                 c.path + " of this run, not the BBS's file; nothing was changed" +
                                 c.note);
    EXPECT_EQ(run.report, "");
    EXPECT_FALSE(bbs.files.Exists(c.path));
    // Not even the header may be written, since it would go into a file that stands in the place
    // of a BBS file. Removing the list is the one change allowed.
    for (const auto& entry : run.log) {
      EXPECT_NE(entry.op, Op::kWrite) << entry.path;
      if (entry.op == Op::kDelete) {
        EXPECT_EQ(entry.path, c.path);
      }
    }
    // In the two ALLFILES.DAT cases the database is the file that was removed, so there are no
    // bytes to compare.
    if (c.path != kDatabasePath) {
      EXPECT_EQ(run.database, DatabaseBytes(kRecords));
    }
    EXPECT_EQ(run.open_files, 0);
  }
}

// A second Tamrix run starts while the first is half-way through its pass
// (at the first row of its list). Runs that only read go together; any
// other second run fails at once, writes nothing and removes its list, and
// the first goes on to the end undisturbed.
TEST_F(ChangeListRunTest, ASecondRunOnTheSameDatabaseFailsAtOnce) {
  enum class Second { kRun, kDryRun, kRestore, kDryRestore };
  struct Case {
    const char* name;
    bool first_dry;
    Second second;
    // Whether the second run may go ahead. It is true just where both runs read the database
    // without writing it.
    bool goes;
  };
  const std::vector<Case> cases = {
      {"two renewals", false, Second::kRun, false},
      {"a dry run beside a renewal", false, Second::kDryRun, false},
      {"a renewal beside a dry run", true, Second::kRun, false},
      {"two dry runs", true, Second::kDryRun, true},
      {"a restore beside a renewal", false, Second::kRestore, false},
      {"a restore beside a dry run", true, Second::kRestore, false},
      {"a dry restore beside a dry run", true, Second::kDryRestore, true},
  };
  const std::string before = DatabaseBytes(kRecords);
  MemoryBbs alone(ConfigBytes({}), kRejectBytes, before);
  const std::string renewed = *alone.Run().database;
  const std::string second_list = "second.csv";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBbs bbs(ConfigBytes({}), kRejectBytes, before);
    // Holds the header and no rows, so a restore from it has no record to put back and its outcome
    // depends on whether it gets the database.
    bbs.files.Put("old.csv", kHeader);  // a list to restore from
    std::string cause;
    std::unique_ptr<ChangeListWriter> list = CreateChangeList(bbs.files, kListPath, cause);
    ASSERT_NE(list, nullptr);
    // The second run gets a terminal and console of its own, while it shares the environment,
    // files and clock with the first.
    MemoryTerminal terminal;
    Console console(terminal, terminal);
    std::optional<RunOutcome> second;
    int list_writes = 0;
    bbs.files.OnWrite([&](const std::string& path) {
      // The header is the first write to the list and the row of record 1 the second, so the first
      // run is inside its pass here. The second run's list has another path, so its writes return
      // at once and cannot start a third run.
      if (path != kListPath || ++list_writes != 2 || second) return;
      std::unique_ptr<ChangeListWriter> its_list;
      RunOptions options;
      options.dry_run = c.second == Second::kDryRun;
      switch (c.second) {
        case Second::kRun:
        case Second::kDryRun:
          its_list = CreateChangeList(bbs.files, second_list, cause);
          options.changes = its_list.get();
          second = RunTamrix(bbs.env, bbs.files, console, terminal, bbs.clock, options);
          break;
        case Second::kRestore:
        case Second::kDryRestore:
          second = RunRestore(bbs.env, bbs.files, terminal, bbs.clock,
                              {"old.csv", c.second == Second::kDryRestore});
          break;
      }
    });
    RunOptions options;
    options.dry_run = c.first_dry;
    options.changes = list.get();
    const BbsRun first = bbs.Run(options);
    ASSERT_TRUE(second);
    EXPECT_EQ(first.exit_status, 0);
    // The first run's result is compared with that of a run on its own: the refused or parallel
    // second run must leave no trace in the database.
    EXPECT_EQ(first.database, c.first_dry ? before : renewed);
    if (c.goes) {
      EXPECT_EQ(second->exit_status, 0);
      EXPECT_TRUE(second->errors.empty());
    } else {
      EXPECT_EQ(second->exit_status, kExitError);
      EXPECT_EQ(second->errors,
                std::vector<std::string>{"ALLFILES.DAT is in use by another Tamrix run"});
      EXPECT_EQ(second->report, "");
      EXPECT_FALSE(bbs.files.Exists(second_list));
    }
    EXPECT_EQ(first.open_files, 0);
    // Both runs must have given up their locks, including a second run that was refused.
    EXPECT_EQ(bbs.files.Locks(kDatabasePath), 0);
  }
}

// The checks of a list read back for a restore.
TEST(ChangeListReaderTest, MalformedRowsAreNamed) {
  const std::string old_hex(132, 'a');
  const std::string new_hex(132, 'B');
  const std::string good = "7,A.ZIP,d,O,N," + old_hex + "," + new_hex + "\r\n";
  struct Case {
    const char* name;
    std::string text;
    // By row after the header: "" for a sound one, "left out" for a last
    // row cut short.
    std::vector<std::string> errors;
  };
  const std::string cut = good.substr(0, good.size() - 2);  // no line end
  const Case cases[] = {
      {"sound", kHeader + good + good, {"", ""}},
      {"empty file: no rows, no header needed", "", {}},
      {"byte-order mark before the header", "\xEF\xBB\xBF" + kHeader + good, {""}},
      {"header missing",
       good,
       {"the header is not record,name,description,old_keys,new_keys,old_slots,new_slots"}},
      {"header misspelt",
       "record,name,desc,old_keys,new_keys,old_slots,new_slots\r\n" + good,
       {"the header is not record,name,description,old_keys,new_keys,old_slots,new_slots", ""}},
      {"too few fields",
       kHeader + "7,A.ZIP,d,O,N," + old_hex + "\r\n" + good,
       {"6 fields, not 7", ""}},
      {"too many fields",
       kHeader + "7,A.ZIP,d,O,N," + old_hex + "," + new_hex + ",\r\n",
       {"8 fields, not 7"}},
      {"old_slots too short",
       kHeader + "7,A.ZIP,d,O,N," + old_hex.substr(2) + "," + new_hex + "\r\n",
       {"old_slots: 130 characters, not 132 hexadecimal digits"}},
      {"new_slots not hex",
       kHeader + "7,A.ZIP,d,O,N," + old_hex + ",x" + new_hex.substr(1) + "\r\n",
       {"new_slots: a character that is not a hexadecimal digit"}},
      {"record 0",
       kHeader + "0,A.ZIP,d,O,N," + old_hex + "," + new_hex + "\r\n",
       {"record is not a record number (1 or more, in digits)"}},
      {"record with a sign",
       kHeader + "+7,A.ZIP,d,O,N," + old_hex + "," + new_hex + "\r\n",
       {"record is not a record number (1 or more, in digits)"}},
      {"quote in a plain field",
       kHeader + "7,A\"ZIP,d,O,N," + old_hex + "," + new_hex + "\r\n",
       {"field 2: a double quote in a field that does not begin with one"}},
      {"name with a glyph above 127",
       kHeader + "7,M\xC3\x9CSIK.ZIP,d,O,N," + old_hex + "," + new_hex + "\r\n",
       {""}},
      {"name saved in a single-byte encoding",
       kHeader + "7,M\x9ASIK.ZIP,d,O,N," + old_hex + "," + new_hex + "\r\n",
       {"name not UTF-8 (list saved in another encoding?)"}},
      {"quoted name with a comma",
       kHeader + "7,\"A,B\",d,O,N," + old_hex + "," + new_hex + "\r\n",
       {""}},
      {"lone CR line ends",
       "record,name,description,old_keys,new_keys,old_slots,new_slots\r" + cut + "\r" + cut + "\r",
       {"", ""}},
      {"empty lines between rows and after them",
       "\r\n" + kHeader + "\r\n\n" + good + "\r\n\r\n" + good + "\r\n",
       {"", ""}},
      {"a sound last row without its line end", kHeader + good + cut, {"", ""}},
      // What a write stopped part of the way leaves.
      {"cut inside new_slots", kHeader + good + cut.substr(0, cut.size() - 5), {"", "left out"}},
      {"cut after a comma", kHeader + "7,A.ZIP,", {"left out"}},
      {"cut inside the record number", kHeader + good + "1", {"", "left out"}},
      {"cut inside a quoted name", kHeader + "7,\"A,B", {"left out"}},
      {"cut between a doubled quote", kHeader + "7,\"A\"\"", {"left out"}},
      {"cut inside the header", "record,name,descr", {"left out"}},
      // Anything else malformed at the end is named.
      {"a last row with an unclosed quote over a line end",
       kHeader + "7,\"A\r\n" + good,
       {"field 2: its double quotes are not closed"}},
      {"a last row with a quoted line end", kHeader + "7,\"A\nB\",d,O", {"4 fields, not 7"}},
      {"a last row that no text can make sound",
       kHeader + "7,A\"B",
       {"field 2: a double quote in a field that does not begin with one"}},
      {"a last row with a bad record number", kHeader + "x7,A.ZIP", {"2 fields, not 7"}},
      {"a last row with old_slots not hex",
       kHeader + "7,A.ZIP,d,O,N,x" + old_hex.substr(1) + ",bb",
       {"old_slots: a character that is not a hexadecimal digit"}},
      {"a last row with too many fields", kHeader + cut + ",", {"8 fields, not 7"}},
      {"a last row with new_slots too long",
       kHeader + cut + "b",
       {"new_slots: 133 characters, not 132 hexadecimal digits"}},
      {"a header cut and misspelt",
       "record,nam,d",
       {"the header is not record,name,description,old_keys,new_keys,old_slots,new_slots"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    files.Put(kListPath, c.text);
    std::unique_ptr<File> file = files.OpenHostFile(kListPath, HostOpenMode::kRead, "list");
    ChangeListReader reader(*file, file->Length());
    ChangeListRow row;
    std::string error;
    std::vector<std::string> errors;
    while (reader.Next(row, error)) {
      errors.push_back(row.incomplete ? "left out" : error);
      if (row.incomplete) {
        EXPECT_EQ(error, "");
      } else if (error.empty()) {
        EXPECT_EQ(row.record, 7u);
        EXPECT_EQ(SlotsHex(row.old_slots), old_hex);
        EXPECT_EQ(SlotsHex(row.new_slots), std::string(132, 'b'));
      }
    }
    EXPECT_EQ(errors, c.errors);
  }
}

TEST(ChangeListReaderTest, ReadsNoBytePastTheLengthItIsGiven) {
  const std::string row =
      "7,A.ZIP,d,O,N," + std::string(132, 'a') + "," + std::string(132, 'b') + "\r\n";
  // The length ends inside the second row: that row is read as cut short
  // there, and the third is never reached.
  const std::string text = kHeader + row + row + "x\r\n";
  // The nine extra bytes are the start of the second row, 7,A.ZIP,d. Reading on would find a sound
  // second row and then an error for the x, so either would show in the rows below.
  const std::uint64_t length = kHeader.size() + row.size() + 9;
  MemoryFileSystem files;
  files.Put(kListPath, text);
  std::unique_ptr<File> file = files.OpenHostFile(kListPath, HostOpenMode::kRead, "list");
  ChangeListReader reader(*file, length);
  ChangeListRow read;
  std::string error;
  std::vector<std::string> rows;
  while (reader.Next(read, error)) rows.push_back(read.incomplete ? "left out" : error);
  EXPECT_EQ(rows, (std::vector<std::string>{"", "left out"}));
  // The log is checked as well, because the reader could stop its rows at the right place and
  // still fetch bytes beyond the length.
  for (const auto& entry : files.Log()) {
    if (entry.op == Op::kRead) {
      EXPECT_LE(entry.offset + entry.size, length);
    }
  }
}

}  // namespace
}  // namespace tamrix
