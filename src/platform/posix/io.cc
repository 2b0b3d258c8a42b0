#include "platform/posix/io.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/error_line.h"
#include "platform/posix/terminal.h"

namespace tamrix {

int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t written = ::write(fd, data.data(), data.size());
    if (written > 0) {
      data.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written == 0) return EIO;  // a write of no bytes would never end
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd out{fd, POLLOUT, 0};
      int ready;
      do {
        ready = ::poll(&out, 1, 1000);
      } while (ready < 0 && errno == EINTR);
      if (ready > 0) continue;
      return EAGAIN;
    }
    return errno;
  }
  return 0;
}

void EnsureStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int opened;
    do {
      opened = ::open("/dev/null", O_RDWR);
    } while (opened < 0 && errno == EINTR);
    if (opened >= 0 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

void WriteErrorLine(std::string_view line) { WriteAll(STDERR_FILENO, ErrorLineText(line) + "\n"); }

void WriteOutput(std::string_view text) { WriteAll(STDOUT_FILENO, text); }

}  // namespace tamrix
