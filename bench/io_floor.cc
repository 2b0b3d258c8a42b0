// The floor of one pass over a file database: only the system calls the
// record format demands. Every whole 297-byte record is read with one pread
// at its own offset; a record in use (status byte 0) is written back with
// one pwrite of the same 297 bytes at the same offset; at the end the file
// is flushed to the disk (fsync), as Tamrix flushes what it wrote.
//
// Usage: io_floor FILE
// Prints nothing on success; exit status 1 with the cause on failure.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t kRecordSize = 297;

int Fail(const char* what, const char* path) {
  std::fprintf(stderr, "io_floor: %s %s: %s\n", what, path, std::strerror(errno));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "Usage: io_floor FILE\n");
    return 64;
  }
  const char* path = argv[1];
  const int fd = ::open(path, O_RDWR);
  if (fd < 0) return Fail("cannot open", path);
  struct stat info;
  if (::fstat(fd, &info) != 0) return Fail("cannot stat", path);
  const std::uint64_t records = static_cast<std::uint64_t>(info.st_size) / kRecordSize;

  unsigned char record[kRecordSize];
  for (std::uint64_t n = 0; n < records; ++n) {
    const off_t offset = static_cast<off_t>(n * kRecordSize);
    if (::pread(fd, record, kRecordSize, offset) != static_cast<ssize_t>(kRecordSize)) {
      return Fail("cannot read a record of", path);
    }
    if (record[0] != 0) continue;
    if (::pwrite(fd, record, kRecordSize, offset) != static_cast<ssize_t>(kRecordSize)) {
      return Fail("cannot write a record of", path);
    }
  }
  if (::fsync(fd) != 0) return Fail("cannot flush", path);
  if (::close(fd) != 0) return Fail("cannot close", path);
  return 0;
}
