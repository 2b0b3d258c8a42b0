// Files and the environment on a POSIX host.
//
// DOS-style paths are turned into host paths: "\" and "/" both separate
// components and empty ones are ignored; a drive letter "X:" stands for the
// directory named by TAMRIX_DRIVE_X; a component that does not exist as
// spelled is looked up case-insensitively (A-Z/a-z), also in its UTF-8 form
// when it holds code page 437 bytes 128-255. The last component is the file
// itself: Open refuses it where its directory holds two names for it that
// differ only in case (see dos_path.h).

#ifndef TAMRIX_PLATFORM_POSIX_FILES_H_
#define TAMRIX_PLATFORM_POSIX_FILES_H_

#include <string>
#include <string_view>

#include "platform/environment.h"
#include "platform/files.h"

namespace tamrix {

class PosixEnvironment : public Environment {
 public:
  std::string Get(std::string_view name) const override;
};

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_POSIX_FILES_H_
