#include "platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/error_line.h"
#include "platform/posix/calls.h"
#include "platform/posix/files.h"
#include "platform/posix/io.h"

namespace tamrix {

void EnsureStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (posix_calls.fcntl(fd, F_GETFD, 0) != -1 || errno != EBADF) continue;
    const int opened = RetryOnEintr([] { return posix_calls.open("/dev/null", O_RDWR, 0); });
    if (opened >= 0 && opened != fd) {
      posix_calls.dup2(opened, fd);
      posix_calls.close(opened);
    }
  }
}

StandardFiles StandardFileIdentities() {
  auto identity = [](int fd) -> std::optional<FileIdentity> {
    struct stat st;
    if (posix_calls.fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return IdentityOf(st);
  };
  return {identity(STDOUT_FILENO), identity(STDERR_FILENO)};
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // With argc 0, argv + 1 would lie past argv + argc, an invalid range.
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

void WriteErrorLine(std::string_view line) { WriteAll(STDERR_FILENO, ErrorLineText(line) + "\n"); }

void WriteOutput(std::string_view text) { WriteAll(STDOUT_FILENO, text); }

}  // namespace tamrix
