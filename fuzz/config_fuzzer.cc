// The configuration reader: any bytes as MakeWild.dat. The seven fields are
// read as a length byte and that many bytes, past the end of the file as 0;
// only an empty file fails (and is deleted); the file is closed; the header
// drawn from the fields keeps the console in range, and the version gate
// passes exactly the versions that begin with "3.9".

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/failure.h"
#include "bbs/bbs_config.h"
#include "console/console.h"
#include "fuzz_check.h"
#include "run/start_screen.h"
#include "support/memory_file_system.h"
#include "support/memory_terminal.h"
#include "support/record_check.h"
#include "support/test_signals.h"

namespace tamrix {
namespace {

const std::string kHome = "C:\\WC\\";
const std::string kConfig = kHome + "MakeWild.dat";

// The field whose length byte stands at `position` (from 1), read
// independently of the reader: bytes past the end are 0.
std::string Field(const std::string& bytes, std::size_t position) {
  auto at = [&](std::size_t i) { return i < bytes.size() ? bytes[i] : '\0'; };
  const std::size_t length = static_cast<unsigned char>(at(position - 1));
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += at(position + i);
  return text;
}

void Check(const std::string& bytes) {
  MemoryFileSystem files;
  files.Put(kConfig, bytes);
  BbsConfig config;
  bool failed = false;
  try {
    const TestSignals no_signal;
    Require(ReadBbsConfig(files, kHome, config, no_signal) == 0, "stopped with no signal");
  } catch (const Failure&) {
    failed = true;
  }
  Require(files.OpenFiles() == 0, "a file was left open");
  Require(failed == bytes.empty(), "only an empty configuration fails");
  if (failed) {
    Require(!files.Exists(kConfig), "the empty configuration was not deleted");
    return;
  }
  Require(files.Get(kConfig) == bytes, "the configuration was changed");
  Require(files.Count(MemoryFileSystem::Op::kWrite) == 0, "the configuration was written");
  Require(config.bbs_version == Field(bytes, kBbsVersionPosition), "bbs_version");
  Require(config.sysop_first_name == Field(bytes, kSysopFirstNamePosition), "sysop_first_name");
  Require(config.sysop_last_name == Field(bytes, kSysopLastNamePosition), "sysop_last_name");
  Require(config.running_since == Field(bytes, kRunningSincePosition), "running_since");
  Require(config.bbs_name == Field(bytes, kBbsNamePosition), "bbs_name");
  Require(config.file_db_dir == Field(bytes, kFileDbDirPosition), "file_db_dir");
  Require(config.field1020 == Field(bytes, kField1020Position), "field1020");
  Require(config.sysop_name == config.sysop_first_name + " " + config.sysop_last_name,
          "sysop_name");
  Require(config.field1020_in_parentheses == "(" + config.field1020 + ")",
          "field1020_in_parentheses");

  MemoryTerminal terminal;
  Console console(terminal, terminal);
  DrawStartFrame(console);
  try {
    ShowHeader(console, config);
    const bool accepted = ApplyVersionGate(console, config);
    Require(accepted == config.bbs_version.starts_with("3.9"), "the version gate");
  } catch (const Failure& failure) {
    // A header line too long to be centred: the run ends through the error
    // exit, which is a way the run may end; the cause names the file and
    // says it may not be a configuration.
    const std::string cause = failure.what();
    if (!cause.starts_with(kConfig + ": \"") ||
        !cause.ends_with("\" too long; may not be the BBS's configuration")) {
      Require("the cause of a header that does not fit: " + cause);
    }
  }
  Require(CheckConsole(console));
}

}  // namespace
}  // namespace tamrix

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tamrix::Check(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
