// What the open files of both hosts do the same way, each through its own
// system calls: the names a failure gives, reading and writing all of n
// bytes by repeated single calls, the refusal to write a file opened for
// reading only, the close that reports once. And the words both file
// systems give for the same outcome.

#ifndef TAMRIX_PLATFORM_FILE_BASE_H_
#define TAMRIX_PLATFORM_FILE_BASE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"

namespace tamrix {

// Why an open file takes no writes: it was opened for reading.
inline constexpr char kOpenedForReading[] = "opened for reading only";

// Why an open file takes no writes: the host refused writing at the open
// (`system_text`), and it was opened for reading instead.
std::string WritingRefusedAtOpen(std::string_view system_text);

// Why DeleteIfEmpty deleted nothing.
inline constexpr char kNameTakenAfterCheck[] =
    "another file took its name after it was found empty; nothing was deleted";
inline constexpr char kWrittenAfterCheck[] =
    "it was written to after it was found empty; nothing was deleted";

class FileBase : public File {
 public:
  const std::string& HostPath() const override { return host_path_; }
  FileIdentity Identity() const override { return identity_; }
  void SetIdentity(FileIdentity identity) { identity_ = identity; }
  bool ReadOnly() const override { return !read_only_why_.empty(); }
  std::uint32_t Permissions() const override { return permissions_; }
  void SetFoundPermissions(std::uint32_t bits) { permissions_ = bits; }

  std::uint64_t Length() override;
  std::uint64_t ModifiedTime() override;
  std::size_t ReadAt(std::uint64_t offset, void* buf, std::size_t n) override;
  void WriteAt(std::uint64_t offset, const void* buf, std::size_t n) override;
  LockOutcome Lock(LockKind kind) override;
  void SetPermissions(std::uint32_t bits) override;
  void Flush() override;
  void Close() override;

 protected:
  // `read_only_why`, when not empty, says why the file was opened for
  // reading only; writing it then fails with that reason.
  FileBase(std::string host_path, std::string subject, std::string read_only_why);

  // What one call of the host did: the bytes it moved or the length it
  // gave, or, when `error` is not empty, the system's text for its failure.
  struct HostCall {
    std::uint64_t amount = 0;
    std::string error;
  };

  // The length of the open file, and the time it was last written.
  virtual HostCall LengthCall() = 0;
  virtual HostCall ModifiedTimeCall() = 0;
  // One read or write of up to n bytes at offset (an interrupted call is
  // made again); a read moves 0 bytes only at the end of the file.
  virtual HostCall ReadCall(std::uint64_t offset, void* buf, std::size_t n) = 0;
  virtual HostCall WriteCall(std::uint64_t offset, const void* buf, std::size_t n) = 0;
  // The lock of one byte at kRunLockOffset, not waiting, and whose lock
  // stood in its way; or, when `error` is not empty, the system's text for
  // its failure.
  struct HostLock {
    LockOutcome outcome;
    std::string error;
  };
  virtual HostLock LockCall(LockKind kind) = 0;
  // What was written, to the disk.
  virtual HostCall FlushCall() = 0;
  // The permission bits, less the umask; a host that keeps none does
  // nothing.
  virtual HostCall PermissionsCall(std::uint32_t /*bits*/) { return {}; }
  // Whether the file is still open, and its close: the handle is gone
  // afterwards whatever the system says.
  virtual bool IsOpen() const = 0;
  virtual std::string CloseCall() = 0;

 private:
  std::string host_path_;
  std::string subject_;
  std::string read_only_why_;
  FileIdentity identity_;
  std::uint32_t permissions_ = 0;
};

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_FILE_BASE_H_
