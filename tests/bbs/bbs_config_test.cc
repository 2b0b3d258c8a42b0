/*
 * Checks how the BBS configuration is read from MakeWild.dat: seven texts, each a length byte and
 * its bytes at a fixed position, and two more texts built from them. The tests set up an in-memory
 * file system, call ReadBbsConfig (or ReadConfigField for single fields), and then look at the
 * texts, the cause of a failure and what is left behind: contents, open files, logged operations.
 * Hooks and injected faults bring a signal, an error or a changed file at a chosen step. Positions
 * count from 1 and file offsets from 0, so position 23 is read at byte 22.
 */
#include "bbs/bbs_config.h"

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

const std::string kHome = "C:\\WC\\";
// Must stay below kHome: strings at namespace scope in one file are initialised in the order of
// their definitions.
const std::string kConfigPath = kHome + "MakeWild.dat";
const TestSignals kNoSignal;

// Puts a length byte and its text at `position` (from 1), growing the file
// with zeros as needed.
void PutField(std::string& file, std::size_t position, const std::string& text) {
  // Only grows the file, so a field put into a longer one leaves the bytes around it alone. "Ann"
  // at position 7 needs 10 bytes: the length 3 goes to index 6, the text to indices 7 to 9.
  if (file.size() < position + text.size()) file.resize(position + text.size(), '\0');
  // A length byte holds at most 255; a longer text would get its length modulo 256 while all its
  // bytes were still written.
  file[position - 1] = static_cast<char>(text.size());
  file.replace(position, text.size(), text);
}

// The gaps hold the letter Z rather than zeros, so a field read too long or from a wrong place
// shows stray letters.
std::string FullConfig() {
  std::string file(1100, '\x5a');
  PutField(file, 1, "3.90");
  PutField(file, 7, "Ann");
  PutField(file, 23, "Lee");
  PutField(file, 39, "1994");
  PutField(file, 65, "The Board");
  PutField(file, 96, "C:\\WC\\FILES\\");
  PutField(file, 1020, "Node 1");
  return file;
}

TEST(BbsConfigTest, ReadsTheSevenFieldsAtTheirPositionsOnly) {
  MemoryFileSystem files;
  const std::string bytes = FullConfig();
  files.Put(kConfigPath, bytes);
  BbsConfig config;
  EXPECT_EQ(ReadBbsConfig(files, kHome, config, kNoSignal), 0);

  EXPECT_EQ(config.bbs_version, "3.90");
  EXPECT_EQ(config.sysop_first_name, "Ann");
  EXPECT_EQ(config.sysop_last_name, "Lee");
  EXPECT_EQ(config.running_since, "1994");
  EXPECT_EQ(config.bbs_name, "The Board");
  EXPECT_EQ(config.file_db_dir, "C:\\WC\\FILES\\");
  EXPECT_EQ(config.field1020, "Node 1");
  EXPECT_EQ(config.sysop_name, "Ann Lee");
  EXPECT_EQ(config.field1020_in_parentheses, "(Node 1)");

  // One read per field, in order (the last runs past the end of the file,
  // which a second call finds), and the file left as it was and closed.
  std::vector<std::uint64_t> offsets;
  // An entry whose offset has moved past its start is a further call of the same read; leaving
  // those out gives one offset for each field.
  for (const auto& e : files.Log()) {
    if (e.op == Op::kRead && e.start == e.offset) {
      offsets.push_back(e.offset);
      // 256 is the most a field can take: its length byte and 255 bytes of text.
      EXPECT_LE(e.size, 256u);
    }
  }
  EXPECT_EQ(offsets, (std::vector<std::uint64_t>{0, 6, 22, 38, 64, 95, 1019}));
  EXPECT_EQ(files.Count(Op::kWrite, kConfigPath), 0);
  EXPECT_EQ(files.Count(Op::kClose, kConfigPath), 1);
  EXPECT_EQ(files.OpenFiles(), 0);
  EXPECT_EQ(files.Get(kConfigPath), bytes);
}

// A length is obeyed even when it reaches into the next field. The 20 bytes are 15 letters at
// positions 8 to 22, the length byte 3 at 23, "Lee" at 24 to 26 and one filler Z at 27. The last
// name is still read from its own position and so stays whole.
TEST(BbsConfigTest, ALengthByteRunsAcrossTheNextField) {
  MemoryFileSystem files;
  std::string bytes = FullConfig();
  // Positions 8 to 27 hold the first name's 20 bytes; the last name's length
  // byte (3, at 23) and text are among them.
  bytes.replace(7, 15, "ABCDEFGHIJKLMNO");
  bytes[6] = 20;
  files.Put(kConfigPath, bytes);
  BbsConfig config;
  EXPECT_EQ(ReadBbsConfig(files, kHome, config, kNoSignal), 0);
  EXPECT_EQ(config.sysop_first_name, std::string("ABCDEFGHIJKLMNO\x03LeeZ", 20));
  EXPECT_EQ(config.sysop_last_name, "Lee");
  EXPECT_EQ(config.sysop_name, config.sysop_first_name + " Lee");
}

TEST(BbsConfigTest, BytesPastTheEndReadAsZero) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string file_db_dir;
    std::string field1020;
    std::string sysop_name;
  };
  std::string inside_dir = FullConfig();
  inside_dir.resize(96 + 4);  // length byte 12, only "C:\W" present
  std::string ends_at_1020(1020, '\0');
  PutField(ends_at_1020, 7, "Al");
  ends_at_1020[1019] = 3;  // length byte of field1020 is the last byte
  // Index 95, the last byte kept, is the directory's length of 12, so none of its text is present.
  std::string ends_at_96 = FullConfig().substr(0, 96);

  // Expected texts with NUL bytes need an explicit size, since a string built from a plain literal
  // ends at the first NUL. The sysop name keeps its joining blank when a part is empty: "Al"
  // without a last name gives "Al ", two empty parts give " ".
  const std::vector<Case> cases = {
      {"one zero byte", std::string(1, '\0'), "", "", " "},
      {"ends inside file_db_dir", inside_dir, std::string("C:\\W\0\0\0\0\0\0\0\0", 12), "",
       "Ann Lee"},
      {"ends on the file_db_dir length byte", ends_at_96, std::string(12, '\0'), "", "Ann Lee"},
      {"ends on the field1020 length byte", ends_at_1020, "", std::string(3, '\0'), "Al "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    files.Put(kConfigPath, c.bytes);
    BbsConfig config;
    EXPECT_EQ(ReadBbsConfig(files, kHome, config, kNoSignal), 0);
    EXPECT_EQ(config.file_db_dir, c.file_db_dir);
    EXPECT_EQ(config.field1020, c.field1020);
    EXPECT_EQ(config.field1020_in_parentheses, "(" + c.field1020 + ")");
    EXPECT_EQ(config.sysop_name, c.sysop_name);
    // The zeros exist only in the texts returned; the file itself must not be extended.
    EXPECT_EQ(files.Get(kConfigPath), c.bytes);
    EXPECT_EQ(files.OpenFiles(), 0);
  }
}

TEST(BbsConfigTest, OneZeroByteGivesEmptyTexts) {
  MemoryFileSystem files;
  files.Put(kConfigPath, std::string(1, '\0'));
  BbsConfig config;
  // A value from before must be replaced by the empty text, not kept because the field is empty.
  config.bbs_version = "old";
  EXPECT_EQ(ReadBbsConfig(files, kHome, config, kNoSignal), 0);
  for (const std::string* text :
       {&config.bbs_version, &config.sysop_first_name, &config.sysop_last_name,
        &config.running_since, &config.bbs_name, &config.file_db_dir, &config.field1020}) {
    EXPECT_EQ(*text, "");
  }
  EXPECT_EQ(config.sysop_name, " ");
  EXPECT_EQ(config.field1020_in_parentheses, "()");
}

TEST(BbsConfigTest, ALongestFieldIsReadWhole) {
  MemoryFileSystem files;
  std::string bytes(300, '\0');
  // Each byte is its index modulo 256, so a text taken from a shifted place would differ. Index 0
  // then becomes the length 255, whose text is indices 1 to 255.
  for (int i = 1; i < 300; ++i) bytes[i] = static_cast<char>(i);
  bytes[0] = static_cast<char>(255);
  files.Put(kConfigPath, bytes);
  auto file = files.Open(kConfigPath, OpenMode::kRead, "MakeWild.dat", nullptr);
  EXPECT_EQ(ReadConfigField(*file, 1), bytes.substr(1, 255));
  // The last byte is a length byte of 43 (299 mod 256): its text lies
  // past the end and reads as 43 bytes of code 0.
  ASSERT_EQ(bytes[299], 43);
  EXPECT_EQ(ReadConfigField(*file, 300), std::string(43, '\0'));
  EXPECT_EQ(ReadConfigField(*file, 301), "");  // length byte past the end
}

// Emptiness is found from the length, before any read, and the file is closed before it is
// deleted. The call fails even though the delete succeeds. A file of one zero byte, by contrast,
// counts as a readable configuration.
TEST(BbsConfigTest, AnEmptyFileIsClosedDeletedAndFails) {
  MemoryFileSystem files;
  files.Put(kConfigPath, "");
  BbsConfig config;
  EXPECT_EQ(FailureOf([&] { static_cast<void>(ReadBbsConfig(files, kHome, config, kNoSignal)); }),
            "MAKEWILD.DAT: " + kConfigPath + " is empty; it has been deleted");
  EXPECT_FALSE(files.Exists(kConfigPath));
  EXPECT_EQ(files.OpenFiles(), 0);
  std::vector<Op> ops;
  for (const auto& e : files.Log()) ops.push_back(e.op);
  EXPECT_EQ(ops, (std::vector<Op>{Op::kOpen, Op::kLength, Op::kClose, Op::kDelete}));
}

// A request to end the run that comes while the file is read is taken
// before the next of its seven reads; the file is then closed.
TEST(BbsConfigTest, SignalIsTakenBetweenTwoReads) {
  for (int raised_at = 1; raised_at <= 7; ++raised_at) {
    SCOPED_TRACE(raised_at);
    MemoryFileSystem files;
    files.Put(kConfigPath, FullConfig());
    TestSignals signals;
    int reads = 0;
    // The signal comes during read number raised_at, which still completes; the check before the
    // next read then ends the call. Raised at 3, it leaves the count of reads at 3.
    files.OnRead([&](const std::string&) {
      if (++reads == raised_at) signals.signal = 1;
    });
    BbsConfig config;
    // Raised at the last read, the fields are whole and nothing is left.
    EXPECT_EQ(ReadBbsConfig(files, kHome, config, signals), raised_at < 7 ? 1 : 0);
    EXPECT_EQ(files.Count(Op::kRead, kConfigPath), raised_at);
    EXPECT_EQ(files.OpenFiles(), 0);
  }
}

TEST(BbsConfigTest, FailuresCarryTheirCauseAndLeaveNothingOpen) {
  struct Case {
    const char* name;
    // A plain function pointer, so the setup lambdas may capture nothing; kConfigPath and
    // FullConfig are at namespace scope and need no capture.
    void (*setup)(MemoryFileSystem&);
    std::string cause;
    bool file_exists_after;
  };
  const std::vector<Case> cases = {
      {"missing file", [](MemoryFileSystem&) {},
       "MAKEWILD.DAT: cannot open " + kConfigPath + ": No such file or directory", false},
      {"missing home directory",
       [](MemoryFileSystem& f) { f.Put("C:\\OTHER\\MakeWild.dat", FullConfig()); },
       "MAKEWILD.DAT: cannot open " + kConfigPath + ": No such file or directory", false},
      {"a directory in its place", [](MemoryFileSystem& f) { f.PutDirectory(kConfigPath); },
       "MAKEWILD.DAT: cannot open " + kConfigPath + ": not a regular file but a directory", true},
      {"read error",
       [](MemoryFileSystem& f) {
         f.Put(kConfigPath, FullConfig());
         // The third read is that of the last name at position 23, hence byte 22 in the cause.
         f.InjectFault(Op::kRead, 3, "Input/output error");
       },
       "MAKEWILD.DAT: cannot read " + kConfigPath + " at byte 22: Input/output error", true},
      {"close error",
       [](MemoryFileSystem& f) {
         f.Put(kConfigPath, FullConfig());
         // The fields have been read by then, yet a failed close still fails the whole call.
         f.InjectFault(Op::kClose, 1, "Input/output error");
       },
       "MAKEWILD.DAT: cannot close " + kConfigPath + ": Input/output error", true},
      {"empty file that cannot be deleted",
       [](MemoryFileSystem& f) {
         f.Put(kConfigPath, "");
         // The failed delete becomes the cause, in place of the message that the empty file has
         // been deleted.
         f.InjectFault(Op::kDelete, 1, "Permission denied");
       },
       "MAKEWILD.DAT: cannot delete " + kConfigPath + ": Permission denied", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    c.setup(files);
    BbsConfig config;
    EXPECT_EQ(FailureOf([&] { static_cast<void>(ReadBbsConfig(files, kHome, config, kNoSignal)); }),
              c.cause);
    EXPECT_EQ(files.Exists(kConfigPath), c.file_exists_after);
    EXPECT_EQ(files.Count(Op::kWrite, kConfigPath), 0);
    EXPECT_EQ(files.OpenFiles(), 0);
  }
}

// The hook changes the file after it was found empty and before the delete takes effect. The
// delete must then fail and leave what is there now. Comparing sizes alone would miss the first
// case, where the new file is empty too.
TEST(BbsConfigTest, AnEmptyFileChangedBeforeItsDeleteIsKept) {
  struct Case {
    const char* name;
    void (*change)(MemoryFileSystem&, const std::string& path);
    std::string left;
  };
  const std::vector<Case> cases = {
      {"another empty file put in its place",
       [](MemoryFileSystem& f, const std::string& path) { f.Replace(path, ""); }, ""},
      {"a whole file put in its place",
       [](MemoryFileSystem& f, const std::string& path) { f.Replace(path, FullConfig()); },
       FullConfig()},
      {"written to", [](MemoryFileSystem& f, const std::string& path) { f.Put(path, "3.90"); },
       "3.90"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryFileSystem files;
    files.Put(kConfigPath, "");
    files.OnDelete([&](const std::string& path) { c.change(files, path); });
    BbsConfig config;
    const std::string cause =
        FailureOf([&] { static_cast<void>(ReadBbsConfig(files, kHome, config, kNoSignal)); });
    // Searching back from position 0 matches a prefix only; the rest of the cause is left open and
    // printed if the check fails.
    EXPECT_EQ(cause.rfind("MAKEWILD.DAT: cannot delete " + kConfigPath + ": ", 0), 0u) << cause;
    EXPECT_EQ(files.Get(kConfigPath), c.left);
    EXPECT_EQ(files.OpenFiles(), 0);
  }
}

}  // namespace
}  // namespace tamrix
