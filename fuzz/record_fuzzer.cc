// The whole per-record path: the first record's worth of bytes of the input
// (padded with zeros) is a one-record ALLFILES.DAT, the rest is BADKEYS.LST,
// and a whole run goes over them on in-memory files and terminal. The run
// ends normally; the record keeps every byte outside its key slots, its
// slots 1..k hold the first k keys the screened words give and the slots
// above them are as read (a record is written only when its slots change);
// the report counts what happened; the console's cursor and colours stay in
// range and no frame would send the terminal a control byte of the data.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "bbs/record.h"
#include "bbs/reject_list.h"
#include "fuzz_check.h"
#include "support/bbs_fixture.h"
#include "support/memory_bbs.h"
#include "support/memory_file_system.h"
#include "support/record_check.h"
#include "terminal/ansi_renderer.h"

namespace tamrix {
namespace {

void Check(const std::string& input) {
  const FileRecord before = RecordOf(input);
  const std::string rejects = input.size() > kRecordSize ? input.substr(kRecordSize) : "";

  MemoryBbs bbs(ConfigBytes(ConfigFields{}), rejects,
                std::string(before.bytes.begin(), before.bytes.end()));
  const Console& console = bbs.console;
  FrontScreen front;
  std::string frame;
  auto look = [&] {
    Require(CheckConsole(console));
    frame.clear();
    RenderFrame(console.Cells(), TerminalShape{}, front, frame);
    Require(CheckTerminalBytes(frame));
  };
  bbs.terminal.on_poll = [&](int) { look(); };

  const BbsRun outcome = bbs.Run();
  look();
  Require(outcome.errors.empty() ? "" : "the run failed: " + outcome.errors[0]);
  Require(outcome.exit_status == 0, "exit status");
  Require(console.Foreground() == 7 && console.Background() == 0, "colour at the end");
  Require(outcome.open_files == 0, "a file was left open");

  Require(outcome.database && outcome.database->size() == kRecordSize,
          "the database changed its length");
  const FileRecord after = RecordOf(*outcome.database);
  auto list = std::make_unique<RejectList>();
  ParseRejectList(rejects, *list);
  Require(CheckRecord(before, after, *list));

  const bool in_use = IsRecordInUse(before);
  const bool changed = before != after;
  // Only a record whose key slots change is written.
  Require(bbs.files.Count(MemoryFileSystem::Op::kWrite, kDatabasePath) == (changed ? 1 : 0),
          "writes of the record");
  const std::string report = std::string("1 record, ") + (in_use ? "1" : "0") + " in use, " +
                             (changed ? "1" : "0") + " changed, " +
                             (in_use && !changed ? "1" : "0") + " kept; ran to the end";
  Require(outcome.report == report ? "" : "report: " + outcome.report);
}

}  // namespace
}  // namespace tamrix

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tamrix::Check(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
