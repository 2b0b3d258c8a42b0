#include "platform/posix/io.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/posix/calls.h"

namespace tamrix {
namespace {

// The most a write to a descriptor in blocking mode is given once it has
// room: a terminal reports room only while little waits in its queue.
constexpr std::size_t kBlockingPiece = 256;

}  // namespace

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

WriteSomeResult WriteSome(int fd, std::string_view data, bool blocking) {
  WriteSomeResult result;
  if (data.empty()) return result;
  std::size_t size = data.size();
  if (blocking) {
    size = std::min(size, kBlockingPiece);
    pollfd out{fd, POLLOUT, 0};
    if (RetryOnEintr([&] { return posix_calls.poll(&out, 1, 0); }) <= 0) return result;
    // A hang-up or an error shows in the write.
  }
  const ssize_t written = RetryOnEintr([&] { return posix_calls.write(fd, data.data(), size); });
  if (written > 0) {
    result.written = static_cast<std::size_t>(written);
  } else if (written == 0) {
    result.error = EIO;
  } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
    result.error = errno;
  }
  return result;
}

int OpenNonBlockingWriter(int fd) {
  struct stat status {};
  if (posix_calls.fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) return -1;
  // The terminal's name, or, where it has none that can be found, the
  // descriptor's entry under /proc, which opens the device afresh too.
  std::string paths[2];
  if (const char* name = posix_calls.ttyname(fd)) paths[0] = name;
  paths[1] = "/proc/self/fd/" + std::to_string(fd);
  for (const std::string& path : paths) {
    if (path.empty()) continue;
    const int own = RetryOnEintr([&] {
      return posix_calls.open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC, 0);
    });
    if (own < 0) continue;
    struct stat found {};
    if (posix_calls.fstat(own, &found) == 0 && S_ISCHR(found.st_mode) &&
        found.st_rdev == status.st_rdev) {
      return own;
    }
    posix_calls.close(own);
  }
  return -1;
}

}  // namespace tamrix
