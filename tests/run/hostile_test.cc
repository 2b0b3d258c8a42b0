// Whole runs on hostile content: texts full of escape and control
// sequences, bytes 128-255, length bytes of 255, status bytes of every
// value, files that are not files, a home that cannot be read. None may
// crash or hang; each run ends as it should or through the error exit, no
// record changes outside its key slots, and nothing but the program's own
// sequences would reach the terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/error_line.h"
#include "run/run.h"
#include "support/bbs_fixture.h"
#include "support/memory_bbs.h"
#include "support/memory_file_system.h"
#include "support/record_check.h"
#include "terminal/ansi_renderer.h"

namespace tamrix {
namespace {

using Op = MemoryFileSystem::Op;

std::string Bytes(int from, int to) {
  std::string bytes;
  for (int c = from; c <= to; ++c) bytes += static_cast<char>(c);
  return bytes;
}

// Texts that would do something to a terminal if they reached it raw.
const std::vector<std::string>& HostileTexts() {
  static const std::vector<std::string> kTexts = {
      "\x1b[2J\x1b[H\x1b[31;5mRED\x1b[0m clear screen",
      "\x1b]0;TITLE\x07 window title, BEL ended",
      "\x1b]52;c;SGVsbG8=\x1b\\ clipboard, ST ended",
      "\23331m \2350;x\234 C1 CSI OSC ST",  // 0x9B 0x9D 0x9C
      "\033c reset \x1b[?1049h alternate \x1b[?25h cursor",
      std::string("NUL\0IN\0THE\0TEXT \0", 18),
      "\a\a\a three bells",
      "tab\tin\t\tthe\ttext",
      "\v vertical tab \f form feed",
      "\x1c\x1d\x1e\x1f cursor codes \x1f\x1f\x1f\x1f\x1f\x1f\x1f\x1f",
      "\r\n carriage return line feed \n\r",
      "\x7f delete \x08 backspace \x18 cancel \x1a sub",
      Bytes(1, 31),
      Bytes(128, 191),
      Bytes(192, 255),
      "\xff\xff\xff\xff",
  };
  return kTexts;
}

class HostileTest : public ::testing::Test, protected MemoryBbs {
 protected:
  void SetUp() override {
    // At every poll: the console in range, and the frame the terminal would
    // be sent free of control bytes.
    terminal.on_poll = [this](int) { Look(); };
  }

  void Look() {
    std::string problem = CheckConsole(console);
    if (problem.empty()) {
      std::string out;
      RenderFrame(console.Cells(), TerminalShape{}, front_, out);
      problem = CheckTerminalBytes(out);
    }
    if (!problem.empty() && first_problem_.empty()) first_problem_ = problem;
  }

  BbsRun Run() {
    BbsRun run = MemoryBbs::Run();
    Look();
    return run;
  }

  // Every record checked against the one it was before the run.
  void ExpectRecords(const std::string& before) {
    const std::string after = *files.Get(kDatabasePath);
    ASSERT_EQ(after.size(), before.size());
    RejectList rejects;
    ParseRejectList(*files.Get(kRejectsPath), rejects);
    for (int n = 1; static_cast<std::size_t>(n) * kRecordSize <= before.size(); ++n) {
      EXPECT_EQ(CheckRecord(RecordOf(RecordAt(before, n)), RecordOf(RecordAt(after, n)), rejects),
                "")
          << "record " << n;
    }
  }

  FrontScreen front_;
  std::string first_problem_;
};

TEST_F(HostileTest, ControlAndEscapeSequencesInEveryText) {
  std::vector<RecordFields> records;
  for (const std::string& text : HostileTexts()) {
    std::vector<std::string> old_keys;
    for (std::size_t at = 0; at < text.size() && old_keys.size() < 6; at += 10) {
      old_keys.push_back(text.substr(at, 10));
    }
    records.push_back({.name = text.substr(0, 39),
                       .uploader = text.substr(0, 25),
                       .description = text.substr(0, 70),
                       .old_keys = old_keys});
  }
  const std::string before = DatabaseBytes(records);
  files.Put(kDatabasePath, before);
  files.Put(kRejectsPath,
            "\x1b[2J\r\n\a\r\nTAB\tIN\r\n" + Bytes(128, 255) + "\r\n\x1b]0;X\x07\r\n");
  files.Put(kConfigPath, ConfigBytes({.sysop_first_name = "\x1b]0;OWNED\x07",
                                      .sysop_last_name = "\2332J",
                                      .bbs_name = "\x1b[5m\a\a"}));
  RunOutcome outcome = Run();
  EXPECT_EQ(outcome.exit_status, 0) << (outcome.errors.empty() ? "" : outcome.errors[0]);
  const std::string count = std::to_string(records.size());
  EXPECT_TRUE(outcome.report.starts_with(count + " records, " + count + " in use, "))
      << outcome.report;
  EXPECT_EQ(first_problem_, "");
  ExpectRecords(before);
  EXPECT_EQ(console.Foreground(), 7);
  EXPECT_EQ(console.Background(), 0);
}

TEST_F(HostileTest, LengthBytesOf255Everywhere) {
  FileRecord all255;
  all255.bytes.fill(0xFF);
  all255.bytes[kStatusPosition - 1] = 0;
  const std::string whole(all255.bytes.begin(), all255.bytes.end());
  std::string texts255 = RecordBytes({.name = std::string(39, 'N'),
                                      .uploader = std::string(25, 'U'),
                                      .description = "Words run on into the key slots"});
  std::vector<int> positions = {kFileNamePosition, kUploaderPosition, kDescriptionPosition};
  for (int slot = 1; slot <= kKeyCount; ++slot) positions.push_back(KeySlotPosition(slot));
  for (int position : positions) texts255[position - 1] = '\xff';
  const std::string before = whole + texts255 + whole;
  files.Put(kDatabasePath, before);
  RunOutcome outcome = Run();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(first_problem_, "");
  ExpectRecords(before);
}

// Header texts too long to be centred end the run through the error exit
// before any other file is opened.
TEST_F(HostileTest, ConfigurationOfLengthBytes255) {
  struct Case {
    const char* name;
    std::string config;
    std::string shown;  // the start of the text that does not fit, as the cause shows it
  };
  std::string long_fields = ConfigBytes(ConfigFields{});
  for (int position : {kSysopFirstNamePosition, kSysopLastNamePosition, kRunningSincePosition,
                       kBbsNamePosition, kFileDbDirPosition, kField1020Position}) {
    long_fields[position - 1] = '\xff';
  }
  const std::vector<Case> cases = {
      // A BBS name of 255 characters cannot be centred on row 2.
      {"every byte 255", std::string(1100, '\xff'), ErrorLineText(std::string(12, '\xff'))},
      // Its first NUL, shown as \x00, would take it past 12 characters.
      {"every field but the version", long_fields, "Night Owl"},
      // Past the end every byte reads as 0: a text of 255 NULs on row 3.
      {"length byte 255 at the end",
       ConfigBytes(ConfigFields{}).substr(0, kField1020Position - 1) + "\xff", "1991 (\\x00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBbs fresh(c.config, "", "");
    RunOutcome outcome = fresh.Run();
    EXPECT_EQ(outcome.exit_status, 1);
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_EQ(outcome.errors[0], kConfigPath + ": \"" + c.shown +
                                     "...\" too long; may not be the BBS's configuration");
    EXPECT_EQ(CheckConsole(fresh.console), "");
    EXPECT_EQ(fresh.files.OpenFiles(), 0);
    EXPECT_EQ(fresh.files.Count(Op::kOpen, kRejectsPath), 0);
  }
}

TEST_F(HostileTest, StatusByteOfEveryValue) {
  std::vector<RecordFields> records;
  for (int status = 255; status >= 0; --status) {
    records.push_back({.status = static_cast<std::uint8_t>(status),
                       .description = "Status byte " + std::to_string(status),
                       .old_keys = {"OLD"}});
  }
  const std::string before = DatabaseBytes(records);
  files.Put(kDatabasePath, before);
  RunOutcome outcome = Run();
  EXPECT_EQ(outcome.exit_status, 0);
  EXPECT_EQ(outcome.report, "256 records, 1 in use, 1 changed, 0 kept; ran to the end");
  // Only the last record, status 0, is written; every other is as it was.
  EXPECT_EQ(files.Count(Op::kWrite, kDatabasePath), 1);
  const std::string after = *files.Get(kDatabasePath);
  EXPECT_EQ(after.substr(0, 255 * kRecordSize), before.substr(0, 255 * kRecordSize));
  EXPECT_NE(after.substr(255 * kRecordSize), before.substr(255 * kRecordSize));
  ExpectRecords(before);
}

TEST_F(HostileTest, FilesThatCannotBeUsed) {
  struct Case {
    const char* name;
    void (*setup)(MemoryFileSystem&);
    std::string cause;
  };
  const std::vector<Case> cases = {
      {"database is a directory", [](MemoryFileSystem& f) { f.PutDirectory(kDatabasePath); },
       "ALLFILES.DAT: cannot open " + kDatabasePath + ": not a regular file but a directory"},
      {"configuration is a directory", [](MemoryFileSystem& f) { f.PutDirectory(kConfigPath); },
       "MAKEWILD.DAT: cannot open " + kConfigPath +
           ": not a regular file but a directory; the home directory is WCHOME=C:\\WC"},
      {"reject list is a directory", [](MemoryFileSystem& f) { f.PutDirectory(kRejectsPath); },
       "BADKEYS.LST: cannot open " + kRejectsPath + ": not a regular file but a directory"},
      // The home directory cannot be read: the first open in it is refused.
      {"home without read permission",
       [](MemoryFileSystem& f) { f.InjectFault(Op::kOpen, 1, MemoryFileSystem::kEACCES); },
       "MAKEWILD.DAT: cannot open " + kConfigPath +
           ": Permission denied; the home directory is WCHOME=C:\\WC"},
      {"reject list without read permission",
       [](MemoryFileSystem& f) { f.InjectFault(Op::kOpen, 2, MemoryFileSystem::kEACCES); },
       "BADKEYS.LST: cannot open " + kRejectsPath + ": Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = DatabaseBytes({{.description = "Untouched words"}});
    MemoryBbs fresh(ConfigBytes(ConfigFields{}), "THE\r\n", before);
    c.setup(fresh.files);
    RunOutcome outcome = fresh.Run();
    EXPECT_EQ(outcome.exit_status, 1);
    ASSERT_EQ(outcome.errors.size(), 1u);
    EXPECT_EQ(outcome.errors[0], c.cause);
    EXPECT_EQ(fresh.files.OpenFiles(), 0);
    if (auto after = fresh.files.Get(kDatabasePath)) {
      EXPECT_EQ(*after, before);
    }
  }
}

}  // namespace
}  // namespace tamrix
