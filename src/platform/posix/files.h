// Files and the environment on a POSIX host; DOS paths are looked up as
// dos_path.h says.

#ifndef TAMRIX_PLATFORM_POSIX_FILES_H_
#define TAMRIX_PLATFORM_POSIX_FILES_H_

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "platform/environment.h"
#include "platform/files.h"

namespace tamrix {

// The device and inode number of a file's status.
FileIdentity IdentityOf(const struct stat& st);

class PosixEnvironment : public Environment {
 public:
  std::string Get(std::string_view name) const override;
};

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_POSIX_FILES_H_
