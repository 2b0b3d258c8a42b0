#include "platform/posix/calls.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace tamrix {

EmergencyCalls RealEmergencyCalls() {
  return {::write, ::tcsetattr, ::tcflush, ::poll,    ::sigaction, ::sigprocmask, ::raise,
          ::pipe2, ::close,     ::read,    ::tcdrain, ::signal,    ::sigaltstack};
}

PosixCalls RealPosixCalls() {
  constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
  PosixCalls calls;
  calls.open = [](const char* path, int flags, unsigned mode) {
    return ::open(path, flags, static_cast<mode_t>(mode));
  };
  calls.pread = [](int fd, void* buf, std::size_t n, std::uint64_t offset) -> std::int64_t {
    if (offset > kMaxOffset) {
      errno = EINVAL;
      return -1;
    }
    return ::pread(fd, buf, n, static_cast<off_t>(offset));
  };
  calls.pwrite = [](int fd, const void* buf, std::size_t n, std::uint64_t offset) -> std::int64_t {
    if (offset > kMaxOffset) {
      errno = EINVAL;
      return -1;
    }
    return ::pwrite(fd, buf, n, static_cast<off_t>(offset));
  };
  calls.close = [](int fd) { return ::close(fd); };
  calls.fstat = [](int fd, struct stat* st) { return ::fstat(fd, st); };
  calls.lseek = [](int fd, std::int64_t offset, int whence) -> std::int64_t {
    return ::lseek(fd, static_cast<off_t>(offset), whence);
  };
  calls.fsync = [](int fd) { return ::fsync(fd); };
  calls.fchmod = [](int fd, unsigned mode) { return ::fchmod(fd, static_cast<mode_t>(mode)); };
  calls.umask = [](unsigned mask) {
    return static_cast<unsigned>(::umask(static_cast<mode_t>(mask)));
  };
  calls.fcntl = [](int fd, int command, int argument) { return ::fcntl(fd, command, argument); };
  calls.fcntl_lock = [](int fd, int command, struct flock* lock) {
    return ::fcntl(fd, command, lock);
  };
  calls.stat = [](const char* path, struct stat* st) { return ::stat(path, st); };
  calls.lstat = [](const char* path, struct stat* st) { return ::lstat(path, st); };
  calls.opendir = [](const char* path) { return ::opendir(path); };
  calls.readdir = [](DIR* dir) -> const dirent* { return ::readdir(dir); };
  calls.closedir = [](DIR* dir) { return ::closedir(dir); };
  calls.unlink = [](const char* path) { return ::unlink(path); };
  calls.isatty = [](int fd) { return ::isatty(fd); };
  calls.ttyname = [](int fd) -> const char* { return ::ttyname(fd); };
  calls.tcgetattr = [](int fd, termios* modes) { return ::tcgetattr(fd, modes); };
  calls.tcsetattr = [](int fd, int when, const termios* modes) {
    return ::tcsetattr(fd, when, modes);
  };
  calls.tcflush = [](int fd, int queue) { return ::tcflush(fd, queue); };
  calls.window_size = [](int fd, unsigned short* rows, unsigned short* columns) {
    winsize size{};
    const int result = ::ioctl(fd, TIOCGWINSZ, &size);
    *rows = size.ws_row;
    *columns = size.ws_col;
    return result;
  };
  calls.tcgetpgrp = [](int fd) { return ::tcgetpgrp(fd); };
  calls.getpgrp = [] { return ::getpgrp(); };
  calls.poll = [](pollfd* fds, nfds_t count, int timeout_ms) {
    return ::poll(fds, count, timeout_ms);
  };
  calls.read = [](int fd, void* buf, std::size_t n) { return ::read(fd, buf, n); };
  calls.write = [](int fd, const void* buf, std::size_t n) { return ::write(fd, buf, n); };
  calls.sigprocmask = [](int how, const sigset_t* set, sigset_t* previous) {
    return ::sigprocmask(how, set, previous);
  };
  calls.dup2 = [](int fd, int to) { return ::dup2(fd, to); };
  calls.emergency = RealEmergencyCalls();
  return calls;
}

}  // namespace tamrix
