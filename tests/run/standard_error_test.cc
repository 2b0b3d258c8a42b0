// The lines a run puts on standard error: a signal while the files are
// read or in the pass, the notices, the causes that name the home and the
// configuration, and the width of every line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bbs/reject_list.h"
#include "platform/error_line.h"
#include "run/restore.h"
#include "run/run.h"
#include "run/run_fixture.h"
#include "support/bbs_fixture.h"
#include "support/memory_bbs.h"
#include "support/memory_file_system.h"

namespace tamrix {
namespace {

// A request to end the run that comes while MAKEWILD.DAT or BADKEYS.LST is
// read is taken before the next read of the file, and the run ends as for a
// signal before the pass: nothing written, no report, 128 + N.
TEST_F(RunTest, SignalWhileReadingTheFilesIsTakenBeforeTheNextRead) {
  struct Case {
    const char* name;
    std::string file;
    int raised_at;  // the read of the file during which the signal comes
    std::string where;
  };
  const std::vector<Case> cases = {
      {"configuration, first read", kConfigPath, 1, "while reading MAKEWILD.DAT"},
      {"configuration, fourth read", kConfigPath, 4, "while reading MAKEWILD.DAT"},
      {"reject list, first read", kRejectsPath, 1, "while reading BADKEYS.LST"},
      {"reject list, third read", kRejectsPath, 3, "while reading BADKEYS.LST"},
  };
  // A list of five full reads and a short one.
  std::string rejects;
  while (rejects.size() < 5 * kRejectListReadSize + 10) rejects += std::string(200, 'R') + "\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBbs other(ConfigBytes(ConfigFields{}), rejects, DatabaseBytes(Numbered(2)));
    int reads = 0;
    other.files.OnRead([&](const std::string& path) {
      if (path == c.file && ++reads == c.raised_at) other.terminal.signal = 15;
    });
    RunOutcome outcome = other.Run();
    EXPECT_EQ(outcome.exit_status, 128 + 15);
    EXPECT_EQ(outcome.errors,
              std::vector<std::string>{"stopped by SIG15 " + c.where + "; nothing was changed"});
    EXPECT_EQ(outcome.report, "");
    EXPECT_EQ(other.files.Count(MemoryFileSystem::Op::kRead, c.file), c.raised_at);
    EXPECT_EQ(other.files.Count(MemoryFileSystem::Op::kOpen, kDatabasePath), 0);
    EXPECT_EQ(other.files.Count(MemoryFileSystem::Op::kWrite), 0);
    EXPECT_EQ(other.files.OpenFiles(), 0);
    if (c.file == kConfigPath) {
      EXPECT_EQ(other.files.Count(MemoryFileSystem::Op::kOpen, kRejectsPath), 0);
    }
  }
}

// A signal in the pass: the line names the record after which it ended; a
// real run that renewed records reminds of WCREPAIR and of a second run,
// and a dry run says nothing was written rather than what keys were kept.
TEST_F(RunTest, ASignalInThePassSaysWhatToDoNext) {
  struct Case {
    const char* name;
    bool dry_run;
    std::vector<RecordFields> records;
    std::string line;
    std::vector<std::string> notices;
  };
  const std::vector<RecordFields> kept = {
      {.description = "Same keys", .old_keys = {"SAME", "KEYS"}}, {.description = "More here"}};
  const std::vector<Case> cases = {
      {"renewed",
       false,
       Numbered(3),
       "stopped by SIG15 after record 1; later records keep their keys",
       {"renewed records need WCREPAIR; a second run renews the rest"}},
      {"nothing renewed",
       false,
       kept,
       "stopped by SIG15 after record 1; later records keep their keys",
       {}},
      {"dry run",
       true,
       Numbered(3),
       "stopped by SIG15 after record 1; nothing was written",
       {"dry run: nothing was written; the counts are what a run would do"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBbs other(ConfigBytes(ConfigFields{}), kRejectBytes, DatabaseBytes(c.records));
    other.files.OnRead([&](const std::string& path) {
      if (path == kDatabasePath) other.terminal.signal = 15;
    });
    RunOutcome outcome = other.Run({.dry_run = c.dry_run});
    EXPECT_EQ(outcome.exit_status, 128 + 15);
    EXPECT_EQ(outcome.errors, std::vector<std::string>{c.line});
    EXPECT_EQ(outcome.notices, c.notices);
    EXPECT_TRUE(outcome.report.ends_with("; stopped at 1")) << outcome.report;
  }
}

// An ALLFILES.DAT that ends in a part-record: its bytes are left alone, and
// a notice says so; a file of whole records gives none.
TEST_F(RunTest, APartRecordAtTheEndIsLeftAloneWithANotice) {
  for (int tail : {0, 1, kRecordSize - 1}) {
    SCOPED_TRACE(tail);
    const std::string part(static_cast<std::size_t>(tail), '\xA5');
    const std::string bytes = DatabaseBytes(Numbered(2)) + part;
    MemoryBbs other(ConfigBytes(ConfigFields{}), kRejectBytes, bytes);
    RunOutcome outcome = other.Run();
    EXPECT_EQ(outcome.exit_status, 0);
    EXPECT_EQ(outcome.report, "2 records, 2 in use, 2 changed, 0 kept; ran to the end");
    EXPECT_EQ(other.files.Get(kDatabasePath)->substr(2 * kRecordSize), part);
    const std::vector<std::string> notice = {"ALLFILES.DAT: its last " + std::to_string(tail) +
                                             " bytes, a part-record, left alone"};
    EXPECT_EQ(outcome.notices, tail == 0 ? std::vector<std::string>{} : notice);
  }
}

// A MAKEWILD.DAT that cannot be opened is told with the variable that named
// the home directory and its value. A name that ends in a blank shows: the
// path and the value are quoted; a value in quotes, as cmd's set WCHOME="..."
// keeps them, gets a line of its own.
TEST_F(RunTest, AMissingConfigurationNamesTheHomeVariable) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> values;
    std::string path;  // the file as the cause names it
    std::string note;
    std::string quotes_line = "";
  };
  const std::string bbs = "D:\\BBS\\MakeWild.dat";
  const std::vector<Case> cases = {
      {"WCHOME", {{"WCHOME", "D:\\BBS"}}, bbs, "WCHOME=D:\\BBS"},
      {"HOMEPATH", {{"HOMEPATH", "D:\\BBS"}}, bbs, "HOMEPATH=D:\\BBS, as WCHOME is not set"},
      {"WCHOME before HOMEPATH",
       {{"WCHOME", "D:\\BBS"}, {"HOMEPATH", "E:\\X"}},
       bbs,
       "WCHOME=D:\\BBS"},
      {"blanks inside names",
       {{"WCHOME", "D:\\MY BBS"}},
       "D:\\MY BBS\\MakeWild.dat",
       "WCHOME=D:\\MY BBS"},
      {"a trailing blank",
       {{"WCHOME", "D:\\BBS "}},
       "\"D:\\BBS \\MakeWild.dat\"",
       "WCHOME=\"D:\\BBS \""},
      {"a name ending in a blank",
       {{"WCHOME", "D:\\BBS /WC"}},
       "\"D:\\BBS /WC\\MakeWild.dat\"",
       "WCHOME=\"D:\\BBS /WC\""},
      {"HOMEPATH with a trailing blank",
       {{"HOMEPATH", "D:\\BBS "}},
       "\"D:\\BBS \\MakeWild.dat\"",
       "HOMEPATH=\"D:\\BBS \", as WCHOME is not set"},
      {"WCHOME in quotes",
       {{"WCHOME", "\"D:\\BBS\""}},
       "\"D:\\BBS\"\\MakeWild.dat",
       "WCHOME=\"D:\\BBS\"",
       "WCHOME holds quotes, taken as part of the path; set it without them"},
      {"HOMEPATH in quotes",
       {{"HOMEPATH", "\"D:\\BBS\""}},
       "\"D:\\BBS\"\\MakeWild.dat",
       "HOMEPATH=\"D:\\BBS\", as WCHOME is not set",
       "HOMEPATH holds quotes, taken as part of the path; set it without them"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBbs other;
    other.env.values = c.values;
    RunOutcome outcome = other.Run();
    EXPECT_EQ(outcome.exit_status, 1);
    std::vector<std::string> errors = {"MAKEWILD.DAT: cannot open " + c.path +
                                       ": No such file or directory; the home directory is " +
                                       c.note};
    if (!c.quotes_line.empty()) errors.push_back(c.quotes_line);
    EXPECT_EQ(outcome.errors, errors);
    EXPECT_LE(("tamrix: " + c.quotes_line).size(), 80u);
  }
}

// Standard error as written: escaped, and its width in characters.
std::size_t Width(const std::string& line) {
  const std::string text = ErrorLineText(line);
  std::size_t width = 0;
  for (char c : text) width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return width;
}

// A MAKEWILD.DAT of random bytes: the header does not fit, and the cause
// names the file and the start of the text and says what is likely wrong.
TEST_F(RunTest, RandomBytesAsTheConfiguration) {
  std::mt19937 random(12);
  std::string bytes(1100, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  bytes[0] = 4;  // a version the gate would take, so that only the header refuses
  files.Put(kConfigPath, bytes);
  RunOutcome outcome = Run();
  EXPECT_EQ(outcome.exit_status, 1);
  const std::string name = bytes.substr(65, static_cast<unsigned char>(bytes[64]));
  ASSERT_GT(name.size(), 36u);  // too long for row 2
  ASSERT_EQ(outcome.errors.size(), 1u);
  const std::string& cause = outcome.errors[0];
  const std::string start = kConfigPath + ": \"";
  const std::string end = "...\" too long; may not be the BBS's configuration";
  ASSERT_TRUE(cause.starts_with(start) && cause.ends_with(end)) << cause;
  // The start of the name as standard error shows it, up to 12 characters.
  const std::string shown = cause.substr(start.size(), cause.size() - start.size() - end.size());
  EXPECT_TRUE(ErrorLineText(name).starts_with(shown)) << shown;
  EXPECT_LE(Width(shown), 12u);
  EXPECT_GE(Width(shown), 9u);
  EXPECT_EQ(files.Count(MemoryFileSystem::Op::kOpen, kRejectsPath), 0);
}

// Signals whose first request comes at the n-th look (from 1) and stays.
class LateSignals : public Signals {
 public:
  explicit LateSignals(int from) : from_(from) {}
  int Pending() const override { return ++looks_ >= from_ && from_ > 0 ? 26 : 0; }
  // The longest name of the signals that end a run.
  std::string Name(int) const override { return "SIGVTALRM"; }
  int Looks() const { return looks_; }

 private:
  int from_;
  mutable int looks_ = 0;
};

// The line with every figure (a run of digits standing as a word) made five
// digits long and the host paths taken out, as the width rule counts it.
std::string Widened(std::string line, const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    for (std::size_t at; (at = line.find(path)) != std::string::npos;) line.erase(at, path.size());
  }
  std::string out;
  for (std::size_t i = 0; i < line.size();) {
    const bool starts_word = i == 0 || line[i - 1] == ' ';
    std::size_t end = i;
    while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end]))) ++end;
    const bool ends_word =
        end == line.size() || std::string(" ,;").find(line[end]) != std::string::npos;
    if (end > i && starts_word && ends_word) {
      out += "99999";
      i = end;
    } else {
      out += line[i++];
    }
  }
  return out;
}

// Every fixed line a run can put on standard error, over all the ways it
// ends, fits in 80 columns with figures of five digits and names of 12
// characters; a host path counts for nothing.
TEST_F(RunTest, EveryLineOnStandardErrorFitsIn80Columns) {
  const std::string name12 = "ABCDEFGHIJKL";
  std::string long_list;  // more than one read
  while (long_list.size() < 2 * kRejectListReadSize)
    long_list += std::string(30, 'W') + "\nTHE\r\n";
  const std::vector<RecordFields> records = {
      {.name = name12, .uploader = name12, .description = "Fresh words"},
      {.status = 1, .name = name12},
      {.name = name12, .description = "Game fun", .old_keys = {"GAME", "FUN"}}};
  const std::string config = ConfigBytes(
      {.sysop_first_name = name12, .bbs_name = name12, .file_db_dir = "C:\\WC\\FILES\\"});
  struct Scenario {
    const char* name;
    std::function<void(MemoryFileSystem&, MemoryTerminal&)> arrange;
    RunOptions options;
  };
  const std::vector<Scenario> scenarios = {
      {"to the end", [](MemoryFileSystem&, MemoryTerminal&) {}, {}},
      {"dry run", [](MemoryFileSystem&, MemoryTerminal&) {}, {.dry_run = true}},
      {"Space",
       [](MemoryFileSystem&, MemoryTerminal& t) {
         t.keys = {"", " "};
       },
       {}},
      {"failed write",
       [](MemoryFileSystem& f, MemoryTerminal&) {
         f.InjectFault(MemoryFileSystem::Op::kWrite, 1, MemoryFileSystem::kEIO);
       },
       {}},
      {"database created",
       [](MemoryFileSystem& f, MemoryTerminal&) { f.Delete(kDatabasePath, "x"); },
       {}},
      {"dry run, database missing",
       [](MemoryFileSystem& f, MemoryTerminal&) { f.Delete(kDatabasePath, "x"); },
       {.dry_run = true}},
      {"refused version",
       [&](MemoryFileSystem& f, MemoryTerminal&) {
         // A version of 12 characters, running on over the first name,
         // whose length byte it makes a blank (32).
         std::string bytes = ConfigBytes(ConfigFields{});
         bytes[0] = 12;
         bytes.replace(1, 12, "ABCDE GHIJKL");
         f.Put(kConfigPath, bytes);
       },
       {}},
      {"header that does not fit",
       [](MemoryFileSystem& f, MemoryTerminal&) {
         f.Put(kConfigPath, ConfigBytes({.bbs_name = std::string(60, 'N')}));
       },
       {}},
      {"part-record at the end",
       [&](MemoryFileSystem& f, MemoryTerminal&) {
         f.Put(kDatabasePath, DatabaseBytes(records) + std::string(kRecordSize - 1, 'x'));
       },
       {}},
      {"reject list of both LF ends and more than 500 lines",
       [](MemoryFileSystem& f, MemoryTerminal&) {
         std::string list;
         for (int i = 0; i < 300; ++i) list += "A\nB \n\r";
         f.Put(kRejectsPath, list);
       },
       {}},
  };
  const std::vector<std::string> paths = {kConfigPath, kRejectsPath, kDatabasePath};
  std::set<std::string> seen;  // every distinct line, figures widened
  auto run = [&](const Scenario& s, int signal_from) {
    MemoryBbs other(config, long_list, DatabaseBytes(records));
    s.arrange(other.files, other.terminal);
    LateSignals signals(signal_from);
    RunOutcome outcome = other.Run(signals, s.options);
    for (const std::string& line : StandardErrorLines(outcome)) {
      const std::string widened = Widened(line, paths);
      EXPECT_TRUE(line.starts_with("tamrix: ")) << line;
      EXPECT_LE(Width(widened), 80u) << widened;
      seen.insert(widened);
    }
    return signals.Looks();
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.name);
    // And once with a signal at each point where the run looks for one.
    const int looks = run(s, 0);
    for (int from = 1; from <= looks; ++from) run(s, from);
  }
  // The lines met: the report of each ending, the signal at each point
  // (configuration, reject list, before the first record, in the pass,
  // after it), the notices and the refusal.
  for (const char* fragment : {"; ran to the end",
                               "; stopped at",
                               "; failed at",
                               "before reading MAKEWILD.DAT",
                               "while reading MAKEWILD.DAT",
                               "before reading BADKEYS.LST",
                               "while reading BADKEYS.LST",
                               "before the first record",
                               "after record",
                               "after the pass had ended",
                               "notice: dry run",
                               "notice: BADKEYS.LST",
                               "LF line ends",
                               "trailing blank/tab",
                               "usable lines",
                               "part-record",
                               "need WCREPAIR",
                               "; nothing was written",
                               "created it empty",
                               "would create it",
                               "refused: BBS version \"ABCDE GHIJKL\"",
                               "configuration"}) {
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [&](const std::string& line) {
      return line.find(fragment) != std::string::npos;
    })) << fragment;
  }
}

// Signals that end a run by the longest name a host gives one.
class LongNamedSignals : public Signals {
 public:
  int Pending() const override { return 0; }
  std::string Name(int) const override { return "SIGRTMIN+15"; }
};

// The longest form of every line that carries a figure, with figures of
// seven digits: each fits in 80 columns, on two lines where one cannot
// hold it, and the lines say all the one would. A new line is a new row.
TEST(StandardErrorTest, TheLongestFormOfEveryLineFitsIn80Columns) {
  constexpr std::uint64_t kMost = 9'999'999;
  const std::string most = std::to_string(kMost);
  const LongNamedSignals signals;
  struct Row {
    const char* name;
    std::string text;  // the report, or where the signal came
    bool signal;
    std::size_t lines;
  };
  const std::vector<Row> rows = {
      {"report, to the end", "ran to the end", false, 2},
      {"report, stopped", "stopped at " + most, false, 2},
      {"report, failed", "failed at " + most, false, 2},
      {"signal in the pass", "after record " + most + "; later records keep their keys", true, 2},
      {"signal in a dry run", "after record " + most + "; nothing was written", true, 1},
      {"signal before the pass", "while reading MAKEWILD.DAT; nothing was changed", true, 1},
      {"signal after the pass", "after the pass had ended", true, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RunOutcome outcome;
    std::string whole;
    if (row.signal) {
      EndBySignal(signals, 34, row.text, outcome);
      whole = "stopped by SIGRTMIN+15 " + row.text;
    } else {
      outcome.report = PassReport(kMost, kMost, kMost, kMost, row.text);
      whole = outcome.report;
    }
    const std::vector<std::string> lines = StandardErrorLines(outcome);
    EXPECT_EQ(lines.size(), row.lines);
    std::string said;
    for (const std::string& line : lines) {
      ASSERT_TRUE(line.starts_with("tamrix: ")) << line;
      EXPECT_LE(Width(line), 80u) << line;
      said += (said.empty() ? "" : " ") + line.substr(8);
    }
    EXPECT_EQ(said, whole);
  }
  // A line that fits stays one line, as it was.
  EXPECT_EQ(FittedLines(PassReport(kMost, 999999, 99999, 9999, "stopped at 9")),
            std::vector<std::string>{"9999999 records, 999999 in use, 99999 changed, 9999 kept; "
                                     "stopped at 9"});
}

// A BBS file as standard output or error (`tamrix >>ALLFILES.DAT` in a
// batch file) ends the run when it is opened, before the pass: status 1,
// nothing written, and the stream marked so that nothing goes to it; so is
// the other stream where it is a file that may be a BBS file not yet opened
// (ALLFILES.DAT is opened last). A restore the same.
TEST(StandardFilesTest, ABbsFileAsStandardOutputOrErrorEndsTheRunBeforeThePass) {
  struct Case {
    const char* name;
    std::string output;  // the BBS file standard output is, "file" another file, "" none
    std::string error;
    bool restore;
    std::string line;
    bool output_marked;
    bool error_marked;
  };
  const std::string out = "standard output goes into ";
  const std::string err = "standard error goes into ";
  const std::string tail = ", a BBS file; nothing was changed";
  const std::vector<Case> cases = {
      {">>ALLFILES.DAT", kDatabasePath, "", false, out + "ALLFILES.DAT" + tail, true, false},
      {"2>>ALLFILES.DAT >log", "file", kDatabasePath, false, err + "ALLFILES.DAT" + tail, false,
       true},
      {">>ALLFILES.DAT 2>&1", kDatabasePath, kDatabasePath, false, out + "ALLFILES.DAT" + tail,
       true, true},
      {">>MAKEWILD.DAT", kConfigPath, "", false, out + "MAKEWILD.DAT" + tail, true, false},
      {">>MAKEWILD.DAT 2>>log", kConfigPath, "file", false, out + "MAKEWILD.DAT" + tail, true,
       true},
      {"2>>BADKEYS.LST", "", kRejectsPath, false, err + "BADKEYS.LST" + tail, false, true},
      {"restore 2>>ALLFILES.DAT", "", kDatabasePath, true, err + "ALLFILES.DAT" + tail, false,
       true},
      {"restore >>MAKEWILD.DAT", kConfigPath, "", true, out + "MAKEWILD.DAT" + tail, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = DatabaseBytes(Numbered(3));
    MemoryBbs bbs(ConfigBytes(ConfigFields{}), kRejectBytes, before);
    bbs.files.Put("list.csv", "");
    bbs.files.Put("log", "");
    auto identity = [&](const std::string& path) -> std::optional<FileIdentity> {
      if (path.empty()) return std::nullopt;
      return bbs.files.Open(path == "file" ? "log" : path, OpenMode::kRead, "test", nullptr)
          ->Identity();
    };
    const StandardFiles streams{identity(c.output), identity(c.error)};
    RunOutcome outcome;
    if (c.restore) {
      outcome =
          RunRestore(bbs.env, bbs.files, bbs.terminal, bbs.clock, {"list.csv", false, streams});
    } else {
      RunOptions options;
      options.streams = streams;
      outcome = bbs.Run(options);
    }
    EXPECT_EQ(outcome.exit_status, 1);
    // A cause at MAKEWILD.DAT's open names where the home directory came
    // from, a host path beyond the 80 columns.
    const std::string note =
        c.line.find("MAKEWILD") != std::string::npos ? "; the home directory is WCHOME=C:\\WC" : "";
    EXPECT_EQ(outcome.errors, std::vector<std::string>{c.line + note});
    EXPECT_LE(("tamrix: " + c.line).size(), 80u);
    EXPECT_EQ(outcome.report, "");
    EXPECT_EQ(outcome.output_is_bbs_file, c.output_marked);
    EXPECT_EQ(outcome.error_is_bbs_file, c.error_marked);
    EXPECT_EQ(bbs.files.Count(MemoryFileSystem::Op::kWrite), 0);
    EXPECT_EQ(bbs.files.Get(kDatabasePath), before);
    EXPECT_EQ(bbs.files.OpenFiles(), 0);
  }
}

}  // namespace
}  // namespace tamrix
