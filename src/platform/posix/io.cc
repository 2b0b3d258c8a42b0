#include "platform/posix/io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace tamrix
