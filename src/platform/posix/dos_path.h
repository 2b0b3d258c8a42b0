// DOS-style paths on a POSIX host, taken apart as SplitDosPath says
// (symbolic links inside a drive's folder are followed as the host follows
// them). Without a drive letter the path is a host path as it stands,
// absolute or relative to the working directory.
// A path that begins with two backslashes and a name is a UNC path, which
// has no host meaning; a path holding a byte 0-31 names no DOS file.
//
// Each component that does not exist as spelled is looked up in its
// directory, ignoring the case of A-Z/a-z; bytes 128-255 are code page 437
// characters, so a component holding them is also tried in its UTF-8 form.
// For a directory an exact match wins; two matches of which neither is exact
// are an error. A file (the last component, when it names one) is always
// looked up, and two names for it that differ only in case are an error even
// when one matches exactly: DOS cannot hold both, so one of them was made by
// mistake. A component found nowhere is kept as spelled, and so is the rest.
//
// A directory that cannot be listed for the lookup (EACCES, ENOMEM, EIO ...)
// is an error naming it, never taken for "not there"; only a file whose
// exact name exists there is then taken as it stands.

#ifndef TAMRIX_PLATFORM_POSIX_DOS_PATH_H_
#define TAMRIX_PLATFORM_POSIX_DOS_PATH_H_

#include <string>
#include <string_view>

#include "platform/environment.h"
#include "platform/open_policy.h"

namespace tamrix {

// What the last component of a path names.
enum class LastComponent {
  kDirectory,  // matched as every directory on the way
  kFile,       // a file: names that differ from it only in case are refused
};

// Turns `dos_path` into the host path it names: relative where the DOS
// path was, and `shown` the names found as they stand on the disk, the
// others as the path gave them, but a file name not there in any spelling
// in upper case, as DOS spells it. A path that names no host file (an
// unmapped drive, a UNC path, a control byte, two case-insensitive matches,
// a directory that cannot be listed) throws Failure
// "<subject>: cannot <verb> <dos_path>: <what is wrong>"; two names for a
// file, NameTwinsFailure.
PolicyPath ResolveDosPath(std::string_view dos_path, const Environment& env,
                          std::string_view subject, std::string_view verb, LastComponent last);

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_POSIX_DOS_PATH_H_
