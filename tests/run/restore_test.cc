// The restore on the in-memory BBS: lists written by real runs, then the
// database changed or not, then restored.

#include "run/restore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "run/change_list.h"
#include "support/bbs_fixture.h"
#include "support/memory_bbs.h"
#include "support/memory_file_system.h"
#include "support/test_signals.h"
#include "terminal/cp437.h"
#include "terminal/utf8.h"

namespace tamrix {
namespace {

using Op = MemoryFileSystem::Op;

const std::string kListPath = "done.csv";

const std::vector<RecordFields> kRecords = {
    {.name = "ZAPDISK.ZIP", .description = "The best game, for 486", .old_keys = {"GAME", "DOS"}},
    {.status = 1, .name = "GONE.ZIP", .description = "Not in use"},
    {.name = "SAME.ZIP", .description = "kept keys", .old_keys = {"KEPT", "KEYS"}},
    {.name = "QWKMAIL.ZIP", .description = "QWK mail reader"},
    {.name = "\x01\xFFODD.ZIP", .description = "odd \"name\", odd bytes \x80\x0D"},
    {.name = "MORE.ZIP", .description = "more words here", .old_keys = {"A", "B", "C"}},
};

// The database writes among `log`.
int DatabaseWrites(const std::vector<MemoryFileSystem::Entry>& log) {
  // The path is checked as well as the operation, because a renewal also writes its change list to
  // the same in-memory files.
  return static_cast<int>(std::count_if(log.begin(), log.end(), [](const auto& entry) {
    return entry.op == MemoryFileSystem::Op::kWrite && entry.path == kDatabasePath;
  }));
}

class RestoreTest : public ::testing::Test, protected MemoryBbs {
 protected:
  using MemoryBbs::Run;

  // gtest calls this before each test body, so a test needs its own Renew() only for another
  // database or to start over.
  void SetUp() override { Renew(DatabaseBytes(kRecords)); }

  // A renewal of `database` with its change list, in place of the one before.
  void Renew(const std::string& database) {
    // Some tests call Renew(before_), which makes this a self-assignment and leaves the text as it
    // is. Changing `before_` ahead of this line would change the argument too.
    before_ = database;
    files.Put(kDatabasePath, before_);
    // SetUp() comes here with no list yet, while a second Renew() finds the one from the first;
    // hence the check before the delete.
    if (files.Exists(kListPath)) files.Delete(kListPath, "test");
    std::string cause;
    std::unique_ptr<ChangeListWriter> list = CreateChangeList(files, kListPath, cause);
    // A fatal assertion returns from Renew() only. During SetUp() gtest then skips the test body,
    // but a body that called Renew() itself would go on.
    ASSERT_NE(list, nullptr) << cause;
    RunOptions options;
    // The options hold a plain pointer, and `list` keeps the ownership, so it has to outlive the
    // Run() call below.
    options.changes = list.get();
    ASSERT_EQ(Run(options).exit_status, 0);
    renewed_ = *files.Get(kDatabasePath);
  }

  // Runs the restore on the fixture's own files, clock and signals. It may be called several times
  // in a test; each call moves the mark, so RestoreLog() shows the latest one alone.
  RunOutcome Restore(bool dry_run = false) {
    // Taken before the restore starts, so that the writes of the renewal and the deletes made by a
    // test's own set-up are not held against the restore.
    log_start_ = files.Log().size();
    return RunRestore(env, files, signals_, clock, {kListPath, dry_run});
  }

  // The operations of the last restore.
  std::vector<MemoryFileSystem::Entry> RestoreLog() const {
    // Returns a copy, so a loop over it is not disturbed by later operations. The cast is there
    // because iterators are advanced by a signed difference while the mark is unsigned.
    return {files.Log().begin() + static_cast<std::ptrdiff_t>(log_start_), files.Log().end()};
  }

  // Puts `record` in place of record `n`, counted from 1: record 4 begins after three whole
  // records, at 3 * kRecordSize. The record must exist already.
  void PutRecord(int n, const FileRecord& record) {
    std::string bytes = *files.Get(kDatabasePath);
    // As many bytes go in as come out, so the records after this one keep their positions.
    bytes.replace(static_cast<std::size_t>(n - 1) * kRecordSize, kRecordSize,
                  std::string(record.bytes.begin(), record.bytes.end()));
    files.Put(kDatabasePath, bytes);
  }

  // A renewal of `database` with the change list `path`, kept beside the
  // list of the fixture.
  void RenewInto(const std::string& path) {
    std::string cause;
    std::unique_ptr<ChangeListWriter> list = CreateChangeList(files, path, cause);
    ASSERT_NE(list, nullptr) << cause;
    RunOptions options;
    options.changes = list.get();
    ASSERT_EQ(Run(options).exit_status, 0);
  }

  // Record 28's slots, at file offsets 8164-8229, hold the 4 KiB boundary
  // 8192 (byte 28 of the slots); it is the only record renewed, in all six
  // slots.
  static constexpr int kBoundaryRecord = 28;
  static constexpr std::size_t kBoundarySplit = 8192 - (27 * kRecordSize + 145);
  void RenewBoundaryRecord() {
    std::vector<RecordFields> records(27, RecordFields{.name = "PLAIN.ZIP"});
    records.push_back({.name = "ZAPDISK.ZIP",
                       .description = "Zapdisk wipes floppy drives clean, fast",
                       .old_keys = std::vector<std::string>(6, "QQQQQQQQQQ")});
    Renew(DatabaseBytes(records));
  }

  // The slots of record n in `database`.
  static KeySlots SlotsAt(const std::string& database, int n) {
    return KeySlotsOf(RecordOf(RecordAt(database, n)));
  }
  // The renewed database with record n's slots `first` before byte `split`
  // of them and `second` from it on.
  void PutMix(int n, std::size_t split, const KeySlots& first, const KeySlots& second) {
    FileRecord record = RecordOf(RecordAt(renewed_, n));
    std::copy(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(split), SlotsIn(record));
    std::copy(second.begin() + static_cast<std::ptrdiff_t>(split), second.end(),
              SlotsIn(record) + split);
    files.Put(kDatabasePath, renewed_);
    PutRecord(n, record);
  }

  // The database as it was ahead of the latest Renew(): what a full restore has to give back, byte
  // for byte.
  std::string before_;
  // The database as the latest Renew() left it, with new key slots in the changed records.
  std::string renewed_;
  // Passed to each restore; a test sets its `signal` to ask a restore under way to stop.
  TestSignals signals_;
  std::size_t log_start_ = 0;
};

TEST_F(RestoreTest, GivesBackTheOriginalBytes) {
  // Had the renewal changed nothing, the last comparison would hold without any restore, so this
  // is checked first.
  ASSERT_NE(renewed_, before_);
  const RunOutcome outcome = Restore();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(StandardErrorLines(outcome),
            std::vector<std::string>{"tamrix: restored 4 of 4 records; 0 skipped, changed since"});
  EXPECT_EQ(*files.Get(kDatabasePath), before_);
  // Nothing but the three files was opened, and BADKEYS.LST not at all;
  // only changed records were written; every file was closed.
  for (const auto& entry : RestoreLog()) {
    EXPECT_NE(entry.path, kRejectsPath);
    if (entry.op == Op::kWrite) {
      EXPECT_EQ(entry.path, kDatabasePath);
    }
    EXPECT_NE(entry.op, Op::kDelete);
  }
  // One write for each row of the list, for records 1, 4, 5 and 6; records 2 and 3 have no row.
  EXPECT_EQ(DatabaseWrites(RestoreLog()), 4);
  EXPECT_EQ(files.OpenFiles(), 0);
}

// A home in quotes, as cmd's set WCHOME="C:\WC" keeps them, is said
// under the cause, and nothing is written.
TEST_F(RestoreTest, AHomeInQuotesIsSaid) {
  env.values["WCHOME"] = "\"" + env.values["WCHOME"] + "\"";
  const RunOutcome outcome = Restore();
  EXPECT_EQ(outcome.exit_status, 1);
  ASSERT_EQ(outcome.errors.size(), 2u);
  EXPECT_EQ(outcome.errors[1],
            "WCHOME holds quotes, taken as part of the path; set it without them");
  EXPECT_EQ(*files.Get(kDatabasePath), renewed_);
}

TEST_F(RestoreTest, RecordsChangedSinceAreLeftAlone) {
  // Record 1 got other keys from the BBS; record 4 is back to its old
  // slots already; record 5 now belongs to another file with the same keys;
  // record 6 is as the run left it.
  FileRecord later = RecordOf(RecordAt(renewed_, 1));
  PutKeySlot(later, 1, EncodeKeySlot("LATER"));
  PutRecord(1, later);
  PutRecord(4, RecordOf(RecordAt(before_, 4)));
  FileRecord other = RecordOf(RecordAt(renewed_, 5));
  other.bytes[kFileNamePosition] = 'X';
  PutRecord(5, other);
  const std::string changed = *files.Get(kDatabasePath);

  const RunOutcome outcome = Restore();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.report, "restored 2 of 4, 1 already; 2 changed since");
  const std::string after = *files.Get(kDatabasePath);
  EXPECT_EQ(RecordAt(after, 1), RecordAt(changed, 1));
  EXPECT_EQ(RecordAt(after, 4), RecordAt(before_, 4));
  EXPECT_EQ(RecordAt(after, 5), RecordAt(changed, 5));
  EXPECT_EQ(RecordAt(after, 6), RecordAt(before_, 6));
  EXPECT_EQ(DatabaseWrites(RestoreLog()), 1);
}

// A restore that changes nothing says so plainly: a list of no rows, or
// one whose every row finds its record changed (or another database).
TEST_F(RestoreTest, NothingToDoOrNoMatchIsSaidPlainly) {
  struct Case {
    const char* name;
    std::string list;      // "-": the list of the run
    std::string database;  // empty: the renewed database
    std::string report;
    std::vector<std::string> notices;
  };
  const std::string run_list = *files.Get(kListPath);
  // The same records under other file names.
  std::string others;
  // None of the six names begins with 'Y', so no record matches its row any more, although the
  // slots are still those the run wrote.
  for (int n = 1; n <= 6; ++n) {
    FileRecord record = RecordOf(RecordAt(renewed_, n));
    record.bytes[kFileNamePosition] = 'Y';
    others += std::string(record.bytes.begin(), record.bytes.end());
  }
  // The first two cases have no rows and the third has rows but no match; they end normally with
  // different notices. The last case shows that a full match brings no notice.
  const std::vector<Case> cases = {
      {"no bytes",
       "",
       "",
       "restored 0 of 0 records; 0 skipped, changed since",
       {"done.csv holds no rows; there was nothing to restore"}},
      {"header alone",
       "record,name,description,old_keys,new_keys,old_slots,new_slots\r\n",
       "",
       "restored 0 of 0 records; 0 skipped, changed since",
       {"done.csv holds no rows; there was nothing to restore"}},
      {"another database",
       "-",
       others,
       "restored 0 of 4 records; 4 skipped, changed since",
       {"no row matched its record; the list may be of another database"}},
      {"every row matched", "-", "", "restored 4 of 4 records; 0 skipped, changed since", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are put in place for each case, so no case depends on what the restore before it
    // wrote.
    files.Put(kListPath, c.list == "-" ? run_list : c.list);
    files.Put(kDatabasePath, c.database.empty() ? renewed_ : c.database);
    const RunOutcome outcome = Restore();
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.report, c.report);
    EXPECT_EQ(outcome.notices, c.notices);
  }
}

// The counts are the same as those of a real restore of this list, and the added notice tells the
// two apart.
TEST_F(RestoreTest, ADryRunCountsAndWritesNothing) {
  const RunOutcome outcome = Restore(true);
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(StandardErrorLines(outcome),
            (std::vector<std::string>{
                "tamrix: restored 4 of 4 records; 0 skipped, changed since",
                "tamrix: notice: dry run: nothing written; the counts are what a restore would "
                "do"}));
  EXPECT_EQ(*files.Get(kDatabasePath), renewed_);
  // Writes to any path count here, not just those to the database.
  for (const auto& entry : RestoreLog()) EXPECT_NE(entry.op, Op::kWrite);
}

TEST_F(RestoreTest, AMalformedListWritesNothing) {
  const std::string list = *files.Get(kListPath);
  const std::size_t row2 = list.find("\r\n", list.find("\r\n") + 2) + 2;  // line 3
  const std::size_t last = list.rfind("\r\n", list.size() - 3) + 2;       // line 5
  ASSERT_EQ(list.substr(row2, 2), "4,");
  ASSERT_EQ(list.substr(last, 2), "6,");
  struct Case {
    const char* name;
    std::function<std::string(std::string)> edit;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"header",
       [](std::string text) { return text.replace(0, 6, "number"); },
       {"done.csv line 1: the header is not "
        "record,name,description,old_keys,new_keys,old_slots,new_slots"}},
      {"hex length",
       [&](std::string text) { return text.erase(list.find("\r\n", row2) - 2, 2); },
       {"done.csv line 3: new_slots: 130 characters, not 132 hexadecimal digits"}},
      {"record number beyond the file",
       [&](std::string text) { return text.replace(row2, 1, "9"); },
       {"done.csv line 3: record 9 is beyond the last record of ALLFILES.DAT, 6"}},
      {"quoting",
       [&](std::string text) { return text.insert(row2 + 4, "\""); },
       {"done.csv line 3: field 2: a double quote in a field that does not begin with one"}},
      {"two bad rows",
       [&](std::string text) { return text.replace(row2, 1, "0") + "x\r\n"; },
       {"done.csv line 3: record is not a record number (1 or more, in digits)",
        "done.csv line 6: 1 field, not 7"}},
      // A stray double quote opens a field that runs on over the later rows
      // to the end of the list: the row is named, not left out.
      {"a stray double quote in the last row",
       [&](std::string text) { return text.insert(last + 2, "\""); },
       {"done.csv line 5: field 2: its double quotes are not closed"}},
      {"a stray double quote in an earlier row",
       [&](std::string text) { return text.insert(row2 + 2, "\""); },
       {"done.csv line 3: field 2: text follows its closing double quote"}},
      {"name with a character not in code page 437",
       [&](std::string text) { return text.insert(row2 + 2, "\xE2\x82\xAC"); },
       {"done.csv line 3: name not in code page 437 (list saved in another encoding?)"}},
      {"name with a control character",
       [&](std::string text) { return text.insert(row2 + 2, "\t"); },
       {"done.csv line 3: name not in code page 437 (list saved in another encoding?)"}},
      {"name cut inside a character",
       [&](std::string text) { return text.insert(row2 + 2, "\xC3"); },
       {"done.csv line 3: name not UTF-8 (list saved in another encoding?)"}},
      {"a bad last row without its line end",
       [&](std::string text) { return text.replace(last, 1, "x").erase(text.size() - 2); },
       {"done.csv line 5: record is not a record number (1 or more, in digits)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files.Put(kListPath, c.edit(list));
    const RunOutcome outcome = Restore();
    EXPECT_EQ(outcome.exit_status, kExitError);
    std::vector<std::string> errors = c.errors;
    errors.push_back("done.csv: " + std::to_string(c.errors.size()) + " malformed " +
                     (c.errors.size() == 1 ? "row" : "rows") + "; nothing was restored");
    EXPECT_EQ(outcome.errors, errors);
    EXPECT_EQ(outcome.report, "");
    EXPECT_EQ(*files.Get(kDatabasePath), renewed_);
    for (const auto& entry : RestoreLog()) EXPECT_NE(entry.op, Op::kWrite);
  }
}

TEST_F(RestoreTest, LineEndsOfEveryKindAndEmptyLinesAreRead) {
  const std::string list = *files.Get(kListPath);
  // Takes the text by value, so `list` stays whole for the next case.
  auto replace_all = [](std::string text, const std::string& from, const std::string& to) {
    // The search goes on after the inserted text. Starting again at `at` would find the CR LF
    // inside a new "\r\n\r\n" and never end.
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
  };
  // Empty lines may stand before the header, between rows and at the end. The last case loses only
  // its final CR LF, so its last row is complete and is still restored.
  const Case cases[] = {
      {"CR alone", replace_all(list, "\r\n", "\r")},
      {"LF alone", replace_all(list, "\r\n", "\n")},
      {"an empty line after each row", replace_all(list, "\r\n", "\r\n\r\n")},
      {"empty lines as a spreadsheet leaves them", "\r\n" + list + "\r\n\n\r"},
      {"no line end after the last row", list.substr(0, list.size() - 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case before has restored the database; without this the rows would be counted as
    // "already" and the expected line would not match.
    files.Put(kDatabasePath, renewed_);
    files.Put(kListPath, c.text);
    const RunOutcome outcome = Restore();
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(
        StandardErrorLines(outcome),
        std::vector<std::string>{"tamrix: restored 4 of 4 records; 0 skipped, changed since"});
    EXPECT_EQ(*files.Get(kDatabasePath), before_);
  }
}

// The list re-saved in a single-byte encoding: names with bytes above 127
// are no longer the list's text, and nothing is restored, rather than
// those records left renewed as if the BBS had changed them.
TEST_F(RestoreTest, AListSavedInAnotherEncodingRestoresNothing) {
  std::vector<RecordFields> records;
  for (int n = 1; n <= 40; ++n) {
    const std::string number = std::to_string(10 + n);
    records.push_back({.name = (n % 4 == 0 ? "M\x9ASIK" : "PLAIN") + number + ".ZIP",
                       .description = "Caf\x82 m\x81sik f\x81r Kenner " + number});
  }
  Renew(DatabaseBytes(records));
  // Each UTF-8 character as one byte: the encoding's, or '?' where it has
  // none, as an editor saves it.
  const std::string list = *files.Get(kListPath);
  auto saved_as = [&](bool cp437) {
    std::string bytes;
    for (std::string_view rest = list; !rest.empty();) {
      const Utf8Char c = DecodeUtf8(rest);
      const int byte = c.code_point < (cp437 ? 0x80 : 0x100) ? static_cast<int>(c.code_point)
                                                             : Cp437FromCodePoint(c.code_point);
      bytes += byte < 0 ? '?' : static_cast<char>(byte);
      rest.remove_prefix(static_cast<std::size_t>(c.length));
    }
    return bytes;
  };
  for (const bool cp437 : {false, true}) {
    SCOPED_TRACE(cp437 ? "code page 437" : "Windows-1252");
    files.Put(kListPath, saved_as(cp437));
    const RunOutcome outcome = Restore();
    EXPECT_EQ(outcome.exit_status, kExitError);
    std::vector<std::string> errors;
    for (int n = 4; n <= 40; n += 4) {
      errors.push_back("done.csv line " + std::to_string(n + 1) +
                       ": name not UTF-8 (list saved in another encoding?)");
    }
    errors.push_back("done.csv: 10 malformed rows; nothing was restored");
    EXPECT_EQ(outcome.errors, errors);
    EXPECT_EQ(*files.Get(kDatabasePath), renewed_);
  }
}

// The restore's own lines, with every figure of seven digits, fit in 80
// columns; only a line that names the list may be longer.
TEST_F(RestoreTest, EveryLineFitsIn80ColumnsWithSevenDigitFigures) {
  RenewBoundaryRecord();
  const KeySlots old_slots = SlotsAt(before_, kBoundaryRecord);
  const KeySlots new_slots = SlotsAt(renewed_, kBoundaryRecord);
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool dry_run;
  };
  const Case cases[] = {
      {"restored", [&] { files.Put(kDatabasePath, renewed_); }, false},
      {"already", [&] { files.Put(kDatabasePath, before_); }, false},
      {"mended", [&] { PutMix(kBoundaryRecord, kBoundarySplit, new_slots, old_slots); }, false},
      {"mended in a dry run",
       [&] { PutMix(kBoundaryRecord, kBoundarySplit, new_slots, old_slots); }, true},
      {"no row matched", [&] { PutMix(kBoundaryRecord, kBoundarySplit - 1, new_slots, old_slots); },
       false},
      {"a signal",
       [&] {
         files.Put(kDatabasePath, renewed_);
         files.OnRead([&](const std::string& path) {
           if (path == kDatabasePath) signals_.signal = 26;
         });
       },
       false},
  };
  signals_.name = "SIGVTALRM";  // the longest name of a signal that ends a run
  std::vector<std::string> lines;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    signals_.signal = 0;
    c.arrange();
    const RunOutcome outcome = Restore(c.dry_run);
    files.OnRead({});
    for (const std::string& line : StandardErrorLines(outcome)) {
      if (line.find(kListPath) != std::string::npos) continue;
      // Every figure standing as a word made seven digits long.
      std::string widened = std::regex_replace(line, std::regex("(^| )[0-9]+(?=[ ,;]|$)"), "$1#");
      for (std::size_t at; (at = widened.find('#')) != std::string::npos;) {
        widened.replace(at, 1, "9999999");
      }
      EXPECT_LE(widened.size(), 80u) << widened;
      lines.push_back(widened);
    }
  }
  // The two longest forms are among them.
  for (const char* form : {"9999999 already; 9999999 changed since", "would mend 9999999"}) {
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.find(form) != std::string::npos;
    })) << form;
  }
}

TEST_F(RestoreTest, TheFirstTwentyBadRowsAreNamedAndTheRestCounted) {
  std::string list = *files.Get(kListPath);
  for (int i = 0; i < 25; ++i) list += "x\r\n";
  files.Put(kListPath, list);
  const RunOutcome outcome = Restore();
  EXPECT_EQ(outcome.exit_status, kExitError);
  ASSERT_EQ(outcome.errors.size(), 21u);
  EXPECT_EQ(outcome.errors[0], "done.csv line 6: 1 field, not 7");
  EXPECT_EQ(outcome.errors[19], "done.csv line 25: 1 field, not 7");
  EXPECT_EQ(outcome.errors[20],
            "done.csv: 25 malformed rows, the first 20 named; nothing was restored");
  EXPECT_EQ(*files.Get(kDatabasePath), renewed_);
}

TEST_F(RestoreTest, AListChangedAfterItWasCheckedRestoresNothing) {
  const std::string list = *files.Get(kListPath);
  const std::size_t first = list.find("\r\n") + 2;
  // The first row after the header together with its CR LF, so that adding it to the list gives
  // one more well-formed row.
  const std::string row = list.substr(first, list.find("\r\n", first) + 2 - first);
  struct Case {
    const char* name;
    std::function<void()> change;  // while the list is checked
  };
  // In the last two cases the bytes are the same as before, so comparing the text or its length
  // would not show the change; it must be noticed all the same.
  const Case cases[] = {
      // Another run still writing it.
      {"rows added", [&] { files.Put(kListPath, list + row); }},
      {"written over, same length", [&] { files.Put(kListPath, list); }},
      {"another file put in its place", [&] { files.Replace(kListPath, list); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files.Put(kListPath, list);
    bool changed = false;
    // The hook is called for reads of other files too, and for later reads of the list. The path
    // check and the flag let the change happen once, at the first read of the list.
    files.OnRead([&](const std::string& path) {
      if (path != kListPath || changed) return;
      changed = true;
      c.change();
    });
    const RunOutcome outcome = Restore();
    // The hook refers to `changed` and `c`, which end with this turn of the loop, so it is removed
    // before they do.
    files.OnRead({});
    EXPECT_EQ(outcome.exit_status, kExitError);
    EXPECT_EQ(outcome.errors,
              std::vector<std::string>{"change list: done.csv changed after it was checked (is a "
                                       "run still writing it?); nothing was restored"});
    EXPECT_EQ(outcome.report, "");
    EXPECT_EQ(*files.Get(kDatabasePath), renewed_);
    EXPECT_EQ(DatabaseWrites(RestoreLog()), 0);
    EXPECT_EQ(files.OpenFiles(), 0);
  }
}

TEST_F(RestoreTest, ANameThatRunsIntoTheSlotsIsStillItsRecord) {
  // A name length byte of 200 takes in the key slots, which the renewal
  // and the restore change.
  std::string database = DatabaseBytes(kRecords);
  database[kFileNamePosition - 1] = static_cast<char>(200);
  Renew(database);
  ASSERT_NE(RecordAt(renewed_, 1), RecordAt(before_, 1));
  EXPECT_EQ(Restore().report, "restored 4 of 4 records; 0 skipped, changed since");
  EXPECT_EQ(*files.Get(kDatabasePath), before_);
  EXPECT_EQ(Restore().report, "restored 4 of 4, 4 already; 0 changed since");
  EXPECT_EQ(*files.Get(kDatabasePath), before_);
}

// A record whose write a kill cut short holds new slots up to a 4 KiB
// boundary of the file and old ones after it (a killed renewal), or old then
// new (a killed restore); the restore gives it back its old slots and says
// so.
TEST_F(RestoreTest, APartWrittenRecordIsMended) {
  RenewBoundaryRecord();
  const std::uint64_t split = 8192;
  struct Case {
    const char* name;
    bool in_renewal;
  };
  const Case cases[] = {{"renewal killed at the boundary", true},
                        {"restore killed at the boundary", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files.Put(kDatabasePath, before_);
    files.Delete(kListPath, "test");
    if (c.in_renewal) {
      // The header, record 28's row, then record 28 itself, cut (the call
      // that continues it fails); its write-back fails as well.
      std::string cause;
      std::unique_ptr<ChangeListWriter> changes = CreateChangeList(files, kListPath, cause);
      files.InjectCut(3, split);
      files.InjectFault(Op::kWrite, 5, MemoryFileSystem::kEIO);
      RunOptions options;
      options.changes = changes.get();
      ASSERT_EQ(Run(options).exit_status, kExitError);
    } else {
      RenewInto(kListPath);
      files.InjectCut(1, split);
      files.InjectFault(Op::kWrite, 3, MemoryFileSystem::kEIO);
      ASSERT_EQ(Restore().exit_status, kExitError);
    }
    const std::string killed = *files.Get(kDatabasePath);
    const std::string& head = c.in_renewal ? renewed_ : before_;
    const std::string& tail = c.in_renewal ? before_ : renewed_;
    ASSERT_NE(killed, before_);
    ASSERT_NE(killed, renewed_);
    ASSERT_EQ(killed, head.substr(0, split) + tail.substr(split));

    const RunOutcome dry = Restore(/*dry_run=*/true);
    EXPECT_EQ(dry.notices, (std::vector<std::string>{
                               "dry run: nothing written; the counts are what a restore would do",
                               "would mend 1 part-written record, as a kill leaves one"}));
    EXPECT_EQ(*files.Get(kDatabasePath), killed);

    const RunOutcome outcome = Restore();
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(StandardErrorLines(outcome),
              (std::vector<std::string>{
                  "tamrix: restored 1 of 1 records; 0 skipped, changed since",
                  "tamrix: notice: mended 1 part-written record, as a killed run leaves one"}));
    EXPECT_EQ(*files.Get(kDatabasePath), before_);
  }
}

// Old and new slots split anywhere but at a 4 KiB boundary inside them are
// no write a kill left: the record changed since, and stays as it is.
TEST_F(RestoreTest, ASplitAwayFromABoundaryIsChangedSince) {
  RenewBoundaryRecord();
  const KeySlots old_slots = SlotsAt(before_, kBoundaryRecord);
  const KeySlots new_slots = SlotsAt(renewed_, kBoundaryRecord);
  for (std::size_t at : {kBoundarySplit - 1, kBoundarySplit, kBoundarySplit + 1,
                         std::size_t{kKeySlotBytes}, std::size_t{3 * kKeySlotBytes}}) {
    ASSERT_NE(old_slots[at - 1], new_slots[at - 1]) << at;
    ASSERT_NE(old_slots[at], new_slots[at]) << at;
  }
  struct Case {
    const char* name;
    std::size_t split;
    bool renewal_first;  // new slots before the split, old after it
    bool mended;
  };
  const Case cases[] = {
      {"at the boundary", kBoundarySplit, true, true},
      {"at the boundary, a restore's", kBoundarySplit, false, true},
      {"one byte before", kBoundarySplit - 1, true, false},
      {"one byte after", kBoundarySplit + 1, true, false},
      {"one byte after, a restore's", kBoundarySplit + 1, false, false},
      {"at the edge of slots 1 and 2", kKeySlotBytes, true, false},
      {"at the edge of slots 3 and 4", 3 * kKeySlotBytes, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutMix(kBoundaryRecord, c.split, c.renewal_first ? new_slots : old_slots,
           c.renewal_first ? old_slots : new_slots);
    const std::string mixed = *files.Get(kDatabasePath);
    const RunOutcome outcome = Restore();
    EXPECT_EQ(outcome.exit_status, 0);
    if (c.mended) {
      EXPECT_EQ(outcome.report, "restored 1 of 1 records; 0 skipped, changed since");
      EXPECT_EQ(*files.Get(kDatabasePath), before_);
    } else {
      EXPECT_EQ(outcome.report, "restored 0 of 1 records; 1 skipped, changed since");
      EXPECT_EQ(*files.Get(kDatabasePath), mixed);
    }
  }
}

// A later run's slots that happen to be one run's new slot 1 and its old
// slots 2-6 are no write a kill cut short: record 1's slots hold no 4 KiB
// boundary, and night 2's keys stay.
TEST_F(RestoreTest, ALaterRunIsNotTakenForAKilledOne) {
  Renew(DatabaseBytes(
      {{.name = "ALPHA.ZIP", .description = "Alpha Bravo", .old_keys = {"XRAY", "YANK"}}}));
  ASSERT_EQ(ReadTextField(RecordOf(renewed_), KeySlotPosition(2)), "BRAVO");
  // The sysop edits the description; night 2 writes ALPHA YANK.
  FileRecord edited = RecordOf(renewed_);
  const std::string description = "Alpha Yank";
  edited.bytes[kDescriptionPosition - 1] = static_cast<std::uint8_t>(description.size());
  std::copy(description.begin(), description.end(), edited.bytes.begin() + kDescriptionPosition);
  PutRecord(1, edited);
  RenewInto("night2.csv");
  const std::string night2 = *files.Get(kDatabasePath);
  const FileRecord record = RecordOf(night2);
  ASSERT_EQ(ReadTextField(record, KeySlotPosition(1)), "ALPHA");
  ASSERT_EQ(ReadTextField(record, KeySlotPosition(2)), "YANK");

  const RunOutcome outcome = Restore();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.report, "restored 0 of 1 records; 1 skipped, changed since");
  EXPECT_EQ(*files.Get(kDatabasePath), night2);
}

// A record the BBS has taken out of use since is never written, whatever
// its slots hold.
TEST_F(RestoreTest, ARecordNoLongerInUseIsLeftAlone) {
  for (const std::string* slots_from : {&renewed_, &before_}) {
    SCOPED_TRACE(slots_from == &renewed_ ? "new slots" : "old slots");
    files.Put(kDatabasePath, renewed_);
    FileRecord record = RecordOf(RecordAt(*slots_from, 1));
    record.bytes[kStatusPosition - 1] = 1;
    PutRecord(1, record);
    const std::string changed = *files.Get(kDatabasePath);
    const RunOutcome outcome = Restore();
    EXPECT_EQ(outcome.report, "restored 3 of 4 records; 1 skipped, changed since");
    EXPECT_EQ(RecordAt(*files.Get(kDatabasePath), 1), RecordAt(changed, 1));
    EXPECT_EQ(DatabaseWrites(RestoreLog()), 3);
  }
}

// A name a spreadsheet would take for a formula: as a list written before
// has it, and after the apostrophe that keeps a spreadsheet from
// evaluating it.
TEST_F(RestoreTest, ANameThatLooksLikeAFormulaIsReadInBothForms) {
  struct Case {
    std::string name;  // of record 1
    std::string cell;  // its cell in the list
    bool restores;
  };
  const Case cases[] = {
      {"=calc|a!z", "=calc|a!z", true},       {"=calc|a!z", "'=calc|a!z", true},
      {"+HYPER.ZIP", "'+HYPER.ZIP", true},    {"-DASH.ZIP", "'-DASH.ZIP", true},
      {"@AT.ZIP", "'@AT.ZIP", true},          {"'=QUOTE.ZIP", "'=QUOTE.ZIP", true},
      {"ZAPDISK.ZIP", "'ZAPDISK.ZIP", false}, {"=calc|a!z", "''=calc|a!z", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cell);
    std::vector<RecordFields> records = kRecords;
    records[0].name = c.name;
    Renew(DatabaseBytes(records));
    std::string list = *files.Get(kListPath);
    // The cell as the writer has it, with the apostrophe where it puts one.
    const std::size_t at = list.find("\r\n1,") + 4;
    const std::string written = (c.name.find_first_of("=+-@") == 0 ? "'" : "") + c.name;
    ASSERT_EQ(list.substr(at, written.size() + 1), written + ",");
    files.Put(kListPath, list.replace(at, written.size(), c.cell));
    const RunOutcome outcome = Restore();
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(RecordAt(*files.Get(kDatabasePath), 1), RecordAt(c.restores ? before_ : renewed_, 1));
    EXPECT_EQ(outcome.report, c.restores ? "restored 4 of 4 records; 0 skipped, changed since"
                                         : "restored 3 of 4 records; 1 skipped, changed since");
  }
}

TEST_F(RestoreTest, SlotsOfNeitherKindAreLeftAlone) {
  // New slots before the boundary, old ones after it, and a byte of neither
  // among them: no one write made that.
  RenewBoundaryRecord();
  const KeySlots old_slots = SlotsAt(before_, kBoundaryRecord);
  const KeySlots new_slots = SlotsAt(renewed_, kBoundaryRecord);
  KeySlots neither = old_slots;
  neither[4 * kKeySlotBytes] = 9;
  ASSERT_NE(neither, new_slots);
  PutMix(kBoundaryRecord, kBoundarySplit, new_slots, neither);
  const std::string changed = *files.Get(kDatabasePath);
  const RunOutcome outcome = Restore();
  EXPECT_EQ(outcome.report, "restored 0 of 1 records; 1 skipped, changed since");
  EXPECT_EQ(*files.Get(kDatabasePath), changed);
}

TEST_F(RestoreTest, AnIncompleteLastRowIsLeftOut) {
  // A write that failed part of the way: the last row has lost its end and
  // its record was never written.
  const std::string list = *files.Get(kListPath);
  // Takes off the CR LF and 38 of the 132 digits of new_slots, so the row breaks off inside its
  // last field.
  files.Put(kListPath, list.substr(0, list.size() - 40));
  // The run writes a record's row before the record, so a row cut short goes with a record that
  // still has its old slots.
  PutRecord(6, RecordOf(RecordAt(before_, 6)));
  const RunOutcome outcome = Restore();
  EXPECT_EQ(outcome.exit_status, 0);
  // The row left out is not in the total either, which is why it is 3 of 3.
  EXPECT_EQ(outcome.report, "restored 3 of 3 records; 0 skipped, changed since");
  EXPECT_EQ(outcome.notices,
            std::vector<std::string>{"done.csv line 5: left out an incomplete last row"});
  EXPECT_EQ(*files.Get(kDatabasePath), before_);
}

// Whatever stops the restore, it must give a single error and leave the files as they were.
TEST_F(RestoreTest, TheDatabaseIsFoundAsForARenewalAndNothingIsCreatedOrDeleted) {
  struct Case {
    const char* name;
    std::function<void()> set_up;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {"version refused", [&] { files.Put(kConfigPath, ConfigBytes({.bbs_version = "4.01"})); },
       kExitRefused, "refused: BBS version \"4.01\"; only versions beginning 3.9 work"},
      {"ALLFILES.DAT missing", [&] { files.Delete(kDatabasePath, "test"); }, kExitError,
       "ALLFILES.DAT: cannot open C:\\WC\\FILES\\ALLFILES.DAT: No such file or directory"},
      // Neither deleted nor said to be left by a dry run.
      {"MAKEWILD.DAT empty", [&] { files.Put(kConfigPath, ""); }, kExitError,
       "MAKEWILD.DAT: C:\\WC\\MakeWild.dat is empty; left in place by the restore"},
      {"no list", [&] { files.Delete(kListPath, "test"); }, kExitError,
       "change list: cannot open done.csv: No such file or directory"},
      {"no home directory", [&] { env.values.clear(); }, kExitError,
       "neither WCHOME nor HOMEPATH is set to the BBS home directory"},
  };
  const std::string config = *files.Get(kConfigPath);
  const std::string list = *files.Get(kListPath);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set again for each case, because "no home directory" empties the whole environment.
    env.values["WCHOME"] = "C:\\WC";
    files.Put(kConfigPath, config);
    files.Put(kListPath, list);
    files.Put(kDatabasePath, renewed_);
    c.set_up();
    // Read after the set-up, since one case deletes the database itself; the restore must not
    // create it anew.
    const bool database_there = files.Exists(kDatabasePath);
    const RunOutcome outcome = Restore();
    EXPECT_EQ(outcome.exit_status, c.status);
    ASSERT_EQ(outcome.errors.size(), 1u);
    if (!c.error.empty()) {
      EXPECT_EQ(outcome.errors[0], c.error);
    }
    EXPECT_EQ(files.Exists(kDatabasePath), database_there);
    EXPECT_TRUE(files.Exists(kConfigPath));
    if (database_there) {
      EXPECT_EQ(*files.Get(kDatabasePath), renewed_);
    }
    // Deletes made by `set_up` are not seen here, because the log is marked when Restore() begins.
    for (const auto& entry : RestoreLog()) {
      EXPECT_NE(entry.op, Op::kWrite);
      EXPECT_NE(entry.op, Op::kDelete);
    }
    EXPECT_EQ(files.OpenFiles(), 0);
  }
}

TEST_F(RestoreTest, ASignalEndsItBetweenTwoRecords) {
  // The signal comes while record 1 is read: it is restored whole, and the
  // restore ends before the next.
  files.OnRead([&](const std::string& path) {
    if (path == kDatabasePath) signals_.signal = 15;
  });
  const RunOutcome outcome = Restore();
  // The usual shell convention for a program ended by a signal: 128 plus its number, here 143.
  EXPECT_EQ(outcome.exit_status, 128 + 15);
  EXPECT_EQ(outcome.errors, std::vector<std::string>{
                                "stopped by SIG15 after record 1; later rows were not restored"});
  EXPECT_EQ(outcome.report, "restored 1 of 4 records; 0 skipped, changed since");
  const std::string after = *files.Get(kDatabasePath);
  EXPECT_EQ(RecordAt(after, 1), RecordAt(before_, 1));
  // Everything after record 1 still holds what the renewal wrote, so no later row was started.
  EXPECT_EQ(after.substr(kRecordSize), renewed_.substr(kRecordSize));
  EXPECT_EQ(files.OpenFiles(), 0);
}

TEST_F(RestoreTest, AFailedWriteIsPutBack) {
  // Record 4's write, the second, puts out half of it, then fails; the
  // record as read is written back.
  files.InjectFault(Op::kWrite, 2, MemoryFileSystem::kEIO, true);
  const RunOutcome outcome = Restore();
  EXPECT_EQ(outcome.exit_status, kExitError);
  ASSERT_EQ(outcome.errors.size(), 1u);
  EXPECT_EQ(
      outcome.errors[0],
      "ALLFILES.DAT: cannot write C:\\WC\\FILES\\ALLFILES.DAT at byte 1036: Input/output error");
  // Record 4 is not counted, since its old slots did not stay in the file.
  EXPECT_EQ(outcome.report, "restored 1 of 4 records; 0 skipped, changed since");
  const std::string after = *files.Get(kDatabasePath);
  EXPECT_EQ(RecordAt(after, 1), RecordAt(before_, 1));
  // Holds only if the write-back made record 4 whole again; half of the failed write would show up
  // here.
  EXPECT_EQ(after.substr(kRecordSize), renewed_.substr(kRecordSize));
  EXPECT_EQ(files.OpenFiles(), 0);
}

}  // namespace
}  // namespace tamrix
