// Files and the environment on a POSIX host.
//
// DOS-style paths are turned into host paths: "\" and "/" both separate
// components and empty ones are ignored; a drive letter "X:" stands for the
// directory named by TAMRIX_DRIVE_X; a component that does not exist as
// spelled is looked up case-insensitively (A-Z/a-z), also in its UTF-8 form
// when it holds code page 437 bytes 128-255. The last component is the file
// itself: Open and Delete refuse it where its directory holds two names for
// it that differ only in case (see dos_path.h).

#ifndef TAMRIX_PLATFORM_POSIX_FILES_H_
#define TAMRIX_PLATFORM_POSIX_FILES_H_

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/environment.h"
#include "platform/files.h"

namespace tamrix {

class PosixEnvironment : public Environment {
 public:
  std::string Get(std::string_view name) const override;
};

// The system calls under PosixFileSystem and the path lookup, each as its
// POSIX namesake: -1 (or null) and errno on failure; readdir returns null
// with errno untouched at the end of the directory. Tests replace them to
// make the system refuse or fail what a real one rarely does (EACCES, EROFS,
// short writes, a directory that cannot be listed).
struct PosixFileCalls {
  std::function<int(const char* path, int flags, unsigned mode)> open;
  std::function<std::int64_t(int fd, void* buf, std::size_t n, std::uint64_t offset)> pread;
  std::function<std::int64_t(int fd, const void* buf, std::size_t n, std::uint64_t offset)> pwrite;
  std::function<int(int fd)> close;
  std::function<int(int fd, struct stat* st)> fstat;
  std::function<std::int64_t(int fd, std::int64_t offset, int whence)> lseek;
  std::function<int(int fd)> fsync;
  std::function<int(int fd, int command, int argument)> fcntl;
  // fcntl with a lock: F_OFD_SETLK and its kin.
  std::function<int(int fd, int command, struct flock* lock)> fcntl_lock;
  std::function<int(const char* path, struct stat* st)> stat;
  std::function<int(const char* path, struct stat* st)> lstat;
  std::function<DIR*(const char* path)> opendir;
  std::function<const dirent*(DIR* dir)> readdir;
  std::function<int(DIR* dir)> closedir;
  std::function<int(const char* path)> unlink;
};

// The real system calls.
PosixFileCalls RealPosixFileCalls();

class PosixFileSystem : public FileSystem {
 public:
  // `env` supplies the drive variables; it must outlive the file system.
  explicit PosixFileSystem(const Environment& env);
  PosixFileSystem(const Environment& env, PosixFileCalls calls);

  std::unique_ptr<File> Open(std::string_view dos_path, OpenMode mode, std::string_view subject,
                             bool* created = nullptr) override;
  std::unique_ptr<File> OpenHostFile(std::string_view host_path, HostOpenMode mode,
                                     std::string_view subject) override;
  void Delete(std::string_view dos_path, std::string_view subject) override;
  void DeleteIfEmpty(const File& opened, std::string_view subject) override;

 private:
  const Environment& env_;
  std::shared_ptr<const PosixFileCalls> calls_;  // shared with the open files
};

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_POSIX_FILES_H_
