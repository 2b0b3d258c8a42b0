#include "platform/posix/calls.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace tamrix {
namespace {

// The variadic and the ioctl calls, each in the one form the table names.
int OpenPath(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }
int Fcntl(int fd, int command, int argument) { return ::fcntl(fd, command, argument); }
int FcntlLock(int fd, int command, struct flock* lock) { return ::fcntl(fd, command, lock); }
int WindowSize(int fd, unsigned short* rows, unsigned short* columns) {
  winsize size{};
  const int result = ::ioctl(fd, TIOCGWINSZ, &size);
  *rows = size.ws_row;
  *columns = size.ws_col;
  return result;
}

}  // namespace

PosixCalls posix_calls = {
    .open = OpenPath,
    .pread = ::pread,
    .pwrite = ::pwrite,
    .close = ::close,
    .fstat = ::fstat,
    .lseek = ::lseek,
    .fsync = ::fsync,
    .fchmod = ::fchmod,
    .umask = ::umask,
    .fcntl = Fcntl,
    .fcntl_lock = FcntlLock,
    .stat = ::stat,
    .lstat = ::lstat,
    .opendir = ::opendir,
    .readdir = ::readdir,
    .closedir = ::closedir,
    .unlink = ::unlink,
    .isatty = ::isatty,
    .ttyname = ::ttyname,
    .tcgetattr = ::tcgetattr,
    .tcsetattr = ::tcsetattr,
    .tcflush = ::tcflush,
    .tcdrain = ::tcdrain,
    .window_size = WindowSize,
    .tcgetpgrp = ::tcgetpgrp,
    .getpgrp = ::getpgrp,
    .poll = ::poll,
    .read = ::read,
    .write = ::write,
    .dup2 = ::dup2,
    .pipe2 = ::pipe2,
    .sigaction = ::sigaction,
    .sigprocmask = ::sigprocmask,
    .raise = ::raise,
    .signal = ::signal,
    .sigaltstack = ::sigaltstack,
};

}  // namespace tamrix
