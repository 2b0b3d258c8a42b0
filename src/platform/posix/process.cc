#include "platform/process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/error_line.h"
#include "platform/posix/io.h"

namespace tamrix {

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

void WriteErrorLine(std::string_view line) {
  WriteAll(RealPosixCalls(), STDERR_FILENO, ErrorLineText(line) + "\n");
}

void WriteOutput(std::string_view text) { WriteAll(RealPosixCalls(), STDOUT_FILENO, text); }

}  // namespace tamrix
