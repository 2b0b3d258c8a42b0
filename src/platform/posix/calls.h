// Every system call the POSIX host's code makes, in one table: the file
// system's, the terminal's, the output's, the process's and the signal
// handlers' (plain functions, which a handler may call). The product calls
// them through `posix_calls`; a test swaps an entry with CallSwap to make
// the system refuse or fail what a real one rarely does (EACCES, EROFS,
// short writes, a directory that cannot be listed, a terminal that hangs
// up). Each entry is its POSIX namesake: -1 (or null) and errno on failure;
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

#include <cerrno>
#include <cstddef>

#include "platform/call_swap.h"

namespace tamrix {

struct PosixCalls {
  using Handler = void (*)(int);

  // Files and directories.
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*pread)(int fd, void* buf, std::size_t n, off_t offset);
  ssize_t (*pwrite)(int fd, const void* buf, std::size_t n, off_t offset);
  int (*close)(int fd);
  int (*fstat)(int fd, struct stat* st);
  off_t (*lseek)(int fd, off_t offset, int whence);
  int (*fsync)(int fd);
  int (*fchmod)(int fd, mode_t mode);
  mode_t (*umask)(mode_t mask);
  int (*fcntl)(int fd, int command, int argument);
  // fcntl with a lock: F_OFD_SETLK and its kin.
  int (*fcntl_lock)(int fd, int command, struct flock* lock);
  int (*stat)(const char* path, struct stat* st);
  int (*lstat)(const char* path, struct stat* st);
  DIR* (*opendir)(const char* path);
  dirent* (*readdir)(DIR* dir);
  int (*closedir)(DIR* dir);
  int (*unlink)(const char* path);

  // The terminal and the standard descriptors.
  int (*isatty)(int fd);
  char* (*ttyname)(int fd);
  int (*tcgetattr)(int fd, termios* modes);
  int (*tcsetattr)(int fd, int when, const termios* modes);
  int (*tcflush)(int fd, int queue);
  int (*tcdrain)(int fd);
  // ioctl TIOCGWINSZ.
  int (*window_size)(int fd, unsigned short* rows, unsigned short* columns);
  pid_t (*tcgetpgrp)(int fd);
  pid_t (*getpgrp)();
  int (*poll)(pollfd* fds, nfds_t count, int timeout_ms);
  ssize_t (*read)(int fd, void* buf, std::size_t n);
  ssize_t (*write)(int fd, const void* buf, std::size_t n);
  int (*dup2)(int fd, int to);
  int (*pipe2)(int fds[2], int flags);

  // Signals.
  int (*sigaction)(int number, const struct sigaction* action, struct sigaction* previous);
  int (*sigprocmask)(int how, const sigset_t* set, sigset_t* previous);
  int (*raise)(int number);
  Handler (*signal)(int number, Handler handler);
  int (*sigaltstack)(const stack_t* stack, stack_t* previous);
};

// The calls the host's code makes: the real ones, but while a test swaps one.
extern PosixCalls posix_calls;

// Makes `call()` again for as long as it fails with EINTR; its last result.
template <typename Call>
auto RetryOnEintr(const Call& call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_POSIX_CALLS_H_
