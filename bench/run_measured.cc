// Runs a program and reports its wall time, peak resident memory, exit
// status and the bytes it wrote, for the benchmark driver.
//
// Usage: run_measured RESULT_FILE PROGRAM [ARG...]
// The program inherits the standard descriptors. RESULT_FILE receives one
// line: "<seconds> <peak resident KiB> <exit status> <bytes written>" (128 +
// N for signal N). The bytes written are those the program handed to write
// calls of any kind (wchar of /proc/PID/io, read once it has ended and
// before it is reaped), to files, pipes and terminals alike; -1 where the
// host does not count them.
//
// The driver cannot take these figures itself: a process keeps the peak
// resident size of the process it was forked from as its own starting
// figure across exec, so a child of the Python driver would report at least
// the interpreter's 20 MiB. Forked from this small program it starts at
// this program's few hundred KiB, the same for every run.

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// The wchar line of /proc/PID/io, or -1.
long long BytesWritten(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/io", static_cast<int>(pid));
  std::FILE* io = std::fopen(path, "r");
  if (io == nullptr) return -1;
  long long bytes = -1;
  char line[128];
  while (std::fgets(line, sizeof line, io) != nullptr) {
    if (std::sscanf(line, "wchar: %lld", &bytes) == 1) break;
  }
  std::fclose(io);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "Usage: run_measured RESULT_FILE PROGRAM [ARG...]\n");
    return 64;
  }
  timespec start;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = ::fork();
  if (pid < 0) {
    std::fprintf(stderr, "run_measured: fork: %s\n", std::strerror(errno));
    return 1;
  }
  if (pid == 0) {
    ::execv(argv[2], argv + 2);
    std::fprintf(stderr, "run_measured: cannot run %s: %s\n", argv[2], std::strerror(errno));
    ::_exit(127);
  }
  // Ended but not yet reaped, so that its counters can still be read.
  siginfo_t info{};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "run_measured: waitid: %s\n", std::strerror(errno));
      return 1;
    }
  }
  timespec end;
  ::clock_gettime(CLOCK_MONOTONIC, &end);
  const long long written = BytesWritten(pid);
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "run_measured: wait4: %s\n", std::strerror(errno));
      return 1;
    }
  }
  const double seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
                         static_cast<double>(end.tv_nsec - start.tv_nsec) / 1e9;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::fprintf(stderr, "run_measured: cannot write %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  std::fprintf(out, "%.6f %ld %d %lld\n", seconds, usage.ru_maxrss, code, written);
  if (std::fclose(out) != 0) {
    std::fprintf(stderr, "run_measured: cannot write %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  return 0;
}
