// The BBS configuration file, MAKEWILD.DAT in the home directory: seven
// length-prefixed texts (a length byte 0-255, then that many bytes) at fixed
// byte positions. Only read; an empty file is deleted.

#ifndef TAMRIX_BBS_BBS_CONFIG_H_
#define TAMRIX_BBS_BBS_CONFIG_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/signals.h"

namespace tamrix {

// Positions (from 1) of the length bytes of the seven fields.
inline constexpr int kBbsVersionPosition = 1;
inline constexpr int kSysopFirstNamePosition = 7;
inline constexpr int kSysopLastNamePosition = 23;
inline constexpr int kRunningSincePosition = 39;
inline constexpr int kBbsNamePosition = 65;
inline constexpr int kFileDbDirPosition = 96;
inline constexpr int kField1020Position = 1020;

struct BbsConfig {
  std::string bbs_version;  // at kBbsVersionPosition, and so on
  std::string sysop_first_name;
  std::string sysop_last_name;
  std::string running_since;
  std::string bbs_name;
  std::string file_db_dir;
  std::string field1020;

  std::string sysop_name;                // sysop_first_name + " " + sysop_last_name
  std::string field1020_in_parentheses;  // "(" + field1020 + ")"

  std::string host_path;  // the file it was read from, for messages
};

// The name the configuration file is opened by, appended to home_dir, and
// the name messages give it, as the BBS and its sysop spell it.
inline constexpr const char* kConfigFileName = "MakeWild.dat";
inline constexpr const char* kConfigSubject = "MAKEWILD.DAT";

// Reads home_dir + "MakeWild.dat" into `config`. The file is opened for
// reading only. A file that cannot be opened (a missing one included)
// throws Failure, with `home_note` (where the home directory came from)
// after the cause when it is given; an empty one is closed, deleted and then
// throws Failure; but with `kept_by` (the run that deletes nothing: "the dry
// run", "the restore") it is left in place and the failure says it was left
// in place by that run. Returns 0 once the fields are read; when `signals`
// has a request pending before a read, no further read is made, the file is
// closed and the signal's number is returned (the fields are then
// incomplete).
[[nodiscard]] int ReadBbsConfig(FileSystem& files, const std::string& home_dir, BbsConfig& config,
                                const Signals& signals, std::string_view kept_by = {},
                                std::string_view home_note = {});

// The text whose length byte stands at `position` (from 1) of the open
// file. Bytes past the end of the file read as 0, so a length byte there
// gives the empty text and text bytes there give code 0.
std::string ReadConfigField(File& file, std::uint64_t position);

}  // namespace tamrix

#endif  // TAMRIX_BBS_BBS_CONFIG_H_
