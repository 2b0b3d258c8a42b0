#include "bbs/bbs_config.h"

#include <cstddef>
#include <memory>

#include "base/failure.h"

namespace tamrix {

namespace {

// A length byte and the longest text it can announce.
constexpr std::size_t kLongestField = 1 + 255;

}  // namespace

std::string ReadConfigField(File& file, std::uint64_t position) {
  // One read of the length byte and as many bytes as it could announce;
  // what lies past the end of the file stays 0.
  std::uint8_t bytes[kLongestField] = {};
  file.ReadAt(position - 1, bytes, sizeof bytes);
  return std::string(reinterpret_cast<const char*>(bytes + 1), bytes[0]);
}

int ReadBbsConfig(FileSystem& files, const std::string& home_dir, BbsConfig& config,
                  const Signals& signals, std::string_view kept_by, std::string_view home_note) {
  const std::string path = home_dir + kConfigFileName;
  std::unique_ptr<File> file;
  try {
    file = files.Open(path, OpenMode::kRead, kConfigSubject);
  } catch (const Failure& failure) {
    if (home_note.empty()) throw;
    throw Failure(std::string(failure.what()) + "; " + std::string(home_note));
  }
  if (file->Length() == 0) {
    const std::string host_path = file->HostPath();
    file->Close();
    if (!kept_by.empty()) {
      throw Failure(std::string(kConfigSubject) + ": " + host_path +
                    " is empty; left in place by " + std::string(kept_by));
    }
    files.DeleteIfEmpty(*file, kConfigSubject);
    throw Failure(std::string(kConfigSubject) + ": " + host_path +
                  " is empty; it has been deleted");
  }
  config.host_path = file->HostPath();
  // One read per field; a request to end the run is taken between two reads.
  struct FieldAt {
    std::string* text;
    std::uint64_t position;
  };
  const FieldAt fields[] = {{&config.bbs_version, kBbsVersionPosition},
                            {&config.sysop_first_name, kSysopFirstNamePosition},
                            {&config.sysop_last_name, kSysopLastNamePosition},
                            {&config.running_since, kRunningSincePosition},
                            {&config.bbs_name, kBbsNamePosition},
                            {&config.file_db_dir, kFileDbDirPosition},
                            {&config.field1020, kField1020Position}};
  for (const FieldAt& field : fields) {
    if (int signal = signals.Pending()) {
      file->Close();
      return signal;
    }
    *field.text = ReadConfigField(*file, field.position);
  }
  config.field1020_in_parentheses = "(" + config.field1020 + ")";
  config.sysop_name = config.sysop_first_name + " " + config.sysop_last_name;
  file->Close();
  return 0;
}

}  // namespace tamrix
