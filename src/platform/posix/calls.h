// Every system call the POSIX host's code makes, in one table: the file
// system's, the terminal's, the output's and those the signal handlers
// make. Each host object holds the table it was given (the real calls by
// default), so that a test replaces a call entry by entry to make the
// system refuse or fail what a real one rarely does (EACCES, EROFS, short
// writes, a directory that cannot be listed, a terminal that hangs up).
// Each entry is its POSIX namesake: -1 (or null) and errno on failure;
// readdir returns null with errno untouched at the end of the directory.

#ifndef TAMRIX_PLATFORM_POSIX_CALLS_H_
#define TAMRIX_PLATFORM_POSIX_CALLS_H_

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tamrix {

// The calls of the signal path: those its handlers make (the wake, a
// crash's restore of the terminal, the crash raised again) and those that
// install, change and take back the handlers and the wake pipe. Plain
// functions, which a handler may call; the signal path keeps a copy of
// them, taken when the handlers are installed.
struct EmergencyCalls {
  using Handler = void (*)(int);
  ssize_t (*write)(int fd, const void* buf, std::size_t n);
  int (*tcsetattr)(int fd, int when, const termios* modes);
  int (*tcflush)(int fd, int queue);
  int (*poll)(pollfd* fds, nfds_t count, int timeout_ms);
  int (*sigaction)(int number, const struct sigaction* action, struct sigaction* previous);
  int (*sigprocmask)(int how, const sigset_t* set, sigset_t* previous);
  int (*raise)(int number);
  int (*pipe2)(int fds[2], int flags);
  int (*close)(int fd);
  ssize_t (*read)(int fd, void* buf, std::size_t n);
  int (*tcdrain)(int fd);
  Handler (*signal)(int number, Handler handler);
  int (*sigaltstack)(const stack_t* stack, stack_t* previous);
};

struct PosixCalls {
  // Files and directories.
  std::function<int(const char* path, int flags, unsigned mode)> open;
  std::function<std::int64_t(int fd, void* buf, std::size_t n, std::uint64_t offset)> pread;
  std::function<std::int64_t(int fd, const void* buf, std::size_t n, std::uint64_t offset)> pwrite;
  std::function<int(int fd)> close;
  std::function<int(int fd, struct stat* st)> fstat;
  std::function<std::int64_t(int fd, std::int64_t offset, int whence)> lseek;
  std::function<int(int fd)> fsync;
  std::function<int(int fd, unsigned mode)> fchmod;
  // Sets the process's umask and returns the one before.
  std::function<unsigned(unsigned mask)> umask;
  std::function<int(int fd, int command, int argument)> fcntl;
  // fcntl with a lock: F_OFD_SETLK and its kin.
  std::function<int(int fd, int command, struct flock* lock)> fcntl_lock;
  std::function<int(const char* path, struct stat* st)> stat;
  std::function<int(const char* path, struct stat* st)> lstat;
  std::function<DIR*(const char* path)> opendir;
  std::function<const dirent*(DIR* dir)> readdir;
  std::function<int(DIR* dir)> closedir;
  std::function<int(const char* path)> unlink;

  // The terminal and the standard descriptors.
  std::function<int(int fd)> isatty;
  std::function<const char*(int fd)> ttyname;
  std::function<int(int fd, termios* modes)> tcgetattr;
  std::function<int(int fd, int when, const termios* modes)> tcsetattr;
  std::function<int(int fd, int queue)> tcflush;
  // ioctl TIOCGWINSZ.
  std::function<int(int fd, unsigned short* rows, unsigned short* columns)> window_size;
  std::function<pid_t(int fd)> tcgetpgrp;
  std::function<pid_t()> getpgrp;
  std::function<int(pollfd* fds, nfds_t count, int timeout_ms)> poll;
  std::function<ssize_t(int fd, void* buf, std::size_t n)> read;
  std::function<ssize_t(int fd, const void* buf, std::size_t n)> write;
  // Holding SIGTTOU back while the terminal's modes are set from the
  // background.
  std::function<int(int how, const sigset_t* set, sigset_t* previous)> sigprocmask;
  // Standard descriptors filled in at start.
  std::function<int(int fd, int to)> dup2;

  // The crash handler's.
  EmergencyCalls emergency;
};

// The real system calls.
PosixCalls RealPosixCalls();
EmergencyCalls RealEmergencyCalls();

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_POSIX_CALLS_H_
