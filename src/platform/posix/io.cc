#include "platform/posix/io.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/calls.h"

namespace tamrix {

int WriteAll(int fd, std::string_view data) {
  constexpr int kWaitMs = 1000;
  while (!data.empty()) {
    const ssize_t written = posix_calls.write(fd, data.data(), data.size());
    if (written > 0) {
      data.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written == 0) return EIO;  // a write of no bytes would never end
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd out{fd, POLLOUT, 0};
      if (RetryOnEintr([&] { return posix_calls.poll(&out, 1, kWaitMs); }) > 0) continue;
      return EAGAIN;
    }
    return errno;
  }
  return 0;
}

}  // namespace tamrix
