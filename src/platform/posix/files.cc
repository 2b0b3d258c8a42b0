#include "platform/posix/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <utility>

#include "base/failure.h"
#include "platform/host.h"
#include "platform/open_policy.h"
#include "platform/posix/calls.h"
#include "platform/posix/dos_path.h"

namespace tamrix {
namespace {

// The last offset off_t can name.
constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

// Opens never block (a FIFO without a writer) and never leak into children.
constexpr int kOpenFlags = O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "of unknown kind";
}

class PosixFile : public File {
 public:
  PosixFile(int fd, std::string host_path, std::string subject, std::string read_only_why)
      : File(std::move(host_path), std::move(subject), std::move(read_only_why)), fd_(fd) {}

  ~PosixFile() override {
    if (fd_ >= 0) posix_calls.close(fd_);
  }

 private:
  // The end of the file, where a seek to it lands: the cheapest call that
  // tells the length. The descriptor's offset
  // is never used otherwise, since every read and write names its own.
  HostCall LengthCall() override {
    const off_t end = posix_calls.lseek(fd_, 0, SEEK_END);
    if (end < 0) return {0, std::strerror(errno)};
    return {static_cast<std::uint64_t>(end), ""};
  }

  // An open-file-description lock: it belongs to this descriptor alone (two
  // opens of one file in one process conflict, as two runs do) and goes
  // with its close. Refused, F_OFD_GETLK tells whose lock is in the way: a
  // run's covers exactly the byte, any wider one is another program's (with
  // its process id, where that lock is a process's own).
  HostLock LockCall(LockKind kind) override {
    using Holder = LockOutcome::Holder;
    struct flock lock {};
    lock.l_type = kind == LockKind::kExclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(kRunLockOffset);
    lock.l_len = 1;
    if (RetryOnEintr([&] { return posix_calls.fcntl_lock(fd_, F_OFD_SETLK, &lock); }) == 0) {
      return {};
    }
    if (errno != EAGAIN && errno != EACCES) return {{}, std::strerror(errno)};
    if (posix_calls.fcntl_lock(fd_, F_OFD_GETLK, &lock) != 0) return {{}, std::strerror(errno)};
    if (lock.l_type == F_UNLCK) return {{Holder::kGone}, ""};
    if (lock.l_start == static_cast<off_t>(kRunLockOffset) && lock.l_len == 1) {
      return {{Holder::kTamrixRun}, ""};
    }
    return {{Holder::kOtherProgram, lock.l_pid > 0 ? static_cast<std::uint64_t>(lock.l_pid) : 0},
            ""};
  }

  HostCall FlushCall() override {
    if (RetryOnEintr([&] { return posix_calls.fsync(fd_); }) != 0) return {0, std::strerror(errno)};
    return {0, ""};
  }

  // The umask is read by setting it, and set back at once.
  HostCall PermissionsCall(std::uint32_t bits) override {
    const mode_t mask = posix_calls.umask(0);
    posix_calls.umask(mask);
    if (posix_calls.fchmod(fd_, static_cast<mode_t>(bits) & ~mask & 07777u) != 0) {
      return {0, std::strerror(errno)};
    }
    return {0, ""};
  }

  HostCall ModifiedTimeCall() override {
    struct stat st;
    if (posix_calls.fstat(fd_, &st) != 0) return {0, std::strerror(errno)};
    return {static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000u +
                static_cast<std::uint64_t>(st.st_mtim.tv_nsec),
            ""};
  }

  // The reads and writes retry by a loop of their own, not RetryOnEintr,
  // so that no frame stands between the file and the system call.
  HostCall ReadCall(std::uint64_t offset, void* buf, std::size_t n) override {
    if (offset > kMaxOffset) return {0, std::strerror(EINVAL)};
    for (;;) {
      const ssize_t got = posix_calls.pread(fd_, buf, n, static_cast<off_t>(offset));
      if (got >= 0) return {static_cast<std::uint64_t>(got), ""};
      if (errno != EINTR) return {0, std::strerror(errno)};
    }
  }

  HostCall WriteCall(std::uint64_t offset, const void* buf, std::size_t n) override {
    if (offset > kMaxOffset) return {0, std::strerror(EINVAL)};
    for (;;) {
      const ssize_t put = posix_calls.pwrite(fd_, buf, n, static_cast<off_t>(offset));
      if (put >= 0) return {static_cast<std::uint64_t>(put), ""};
      if (errno != EINTR) return {0, std::strerror(errno)};
    }
  }

  bool IsOpen() const override { return fd_ >= 0; }

  std::string CloseCall() override {
    const int fd = std::exchange(fd_, -1);
    // After EINTR the descriptor is gone all the same; it is no failure.
    if (posix_calls.close(fd) != 0 && errno != EINTR) return std::strerror(errno);
    return "";
  }

  int fd_;
};

// The directory that would hold `path` exists.
bool ParentIsDirectory(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat st;
  return posix_calls.stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Empty where `file` (on `fd`) is a regular file, now with blocking reads
// and writes; else why it is not.
std::string MakeReady(File& file, int fd) {
  struct stat st;
  if (posix_calls.fstat(fd, &st) != 0) return std::strerror(errno);
  if (!S_ISREG(st.st_mode)) return std::string("not a regular file but ") + KindOf(st.st_mode);
  file.SetIdentity(IdentityOf(st));
  file.SetFoundPermissions(static_cast<std::uint32_t>(st.st_mode) & 07777u);
  const int flags = posix_calls.fcntl(fd, F_GETFL, 0);
  if (flags < 0 || posix_calls.fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    return std::strerror(errno);
  }
  return "";
}

// The single open under the shared policy, by descriptors; a file it
// creates gets `kCreateMode`, less the umask.
template <mode_t kCreateMode>
Opened OpenOnce(const std::string& path, Opened::Access access, std::string_view subject,
                const std::string& read_only_why) {
  using Access = Opened::Access;
  using Refusal = Opened::Refusal;
  // O_EXCL also refuses a symbolic link in the name's place, dangling or not.
  const int flags = access == Access::kRead        ? O_RDONLY
                    : access == Access::kReadWrite ? O_RDWR
                                                   : O_RDWR | O_CREAT | O_EXCL;
  const int fd =
      RetryOnEintr([&] { return posix_calls.open(path.c_str(), flags | kOpenFlags, kCreateMode); });
  if (fd >= 0) {
    auto file = std::make_unique<PosixFile>(fd, path, std::string(subject), read_only_why);
    const std::string why = MakeReady(*file, fd);
    if (!why.empty()) return {nullptr, Refusal::kUnusable, why};
    return {std::move(file), Refusal::kNone, ""};
  }
  const int error = errno;
  Refusal refusal = Refusal::kOther;
  if (error == EEXIST && access == Access::kCreateNew) {
    refusal = Refusal::kExists;
  } else if (error == ENOENT && ParentIsDirectory(path)) {
    refusal = Refusal::kMissing;
  } else if ((error == EACCES || error == EPERM || error == EROFS) &&
             access == Access::kReadWrite) {
    refusal = Refusal::kWritingRefused;
  }
  return {nullptr, refusal, std::strerror(error)};
}

// Files by DOS path, each looked up as dos_path.h says.
class PosixFileSystem final : public FileSystem {
 public:
  explicit PosixFileSystem(const Environment& env) : env_(env) {}

  std::unique_ptr<File> Open(std::string_view dos_path, OpenMode mode, std::string_view subject,
                             bool* created) override {
    if (created != nullptr) *created = false;  // also when the lookup fails
    const PolicyPath host = ResolveDosPath(dos_path, env_, subject, "open", LastComponent::kFile);
    return OpenByPolicy(OpenOnce<0666>, host, mode, subject, created);
  }

  std::unique_ptr<File> OpenHostFile(std::string_view host_path, HostOpenMode mode,
                                     std::string_view subject) override {
    return OpenHostFileByPolicy(OpenOnce<0600>, host_path, mode, subject);
  }

  void DeleteIfEmpty(const File& opened, std::string_view subject) override {
    const std::string& path = opened.HostPath();
    auto fail = [&](const std::string& what) {
      return Failure::Cannot(subject, "delete", path, what);
    };
    // The name is followed as the open followed it, so a symbolic link to the
    // empty file passes the check, and the link is what is removed.
    struct stat st;
    if (posix_calls.stat(path.c_str(), &st) != 0) throw fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode) || IdentityOf(st) != opened.Identity()) {
      throw fail(kNameTakenAfterCheck);
    }
    if (st.st_size != 0) throw fail(kWrittenAfterCheck);
    if (posix_calls.unlink(path.c_str()) != 0) throw fail(std::strerror(errno));
  }

 private:
  const Environment& env_;
};

}  // namespace

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::string PosixEnvironment::Get(std::string_view name) const {
  const char* value = std::getenv(std::string(name).c_str());
  return value == nullptr ? std::string() : std::string(value);
}

std::unique_ptr<Environment> MakeHostEnvironment() { return std::make_unique<PosixEnvironment>(); }

std::unique_ptr<FileSystem> MakeHostFileSystem(const Environment& env) {
  return std::make_unique<PosixFileSystem>(env);
}

}  // namespace tamrix
