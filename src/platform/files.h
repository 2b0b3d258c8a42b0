// The file layer. The program names its files as the DOS system does
// ("C:\WC\MakeWild.dat", home_dir + "BADKEYS.LST"); a FileSystem turns such a
// name into a file of the host and opens it. Every failure throws
// Failure::Cannot, "<subject>: cannot <operation> <host path>: <system
// message>", where the subject is the file as the user knows it
// ("BADKEYS.LST").

#ifndef TAMRIX_PLATFORM_FILES_H_
#define TAMRIX_PLATFORM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/failure.h"

namespace tamrix {

// What tells one file of the host from every other: the device (volume) that
// holds it and its number there (inode, file index).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t number = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Standard output and standard error, each where it is a regular file.
struct StandardFiles {
  std::optional<FileIdentity> output;
  std::optional<FileIdentity> error;
};

// The failure of an open of a file whose name stands more than once in its
// directory, in spellings that differ only in case, where DOS holds one
// file by a name: `Twins()` are the identities of the files so named.
class NameTwinsFailure : public Failure {
 public:
  NameTwinsFailure(const std::string& cause, std::vector<FileIdentity> twins)
      : Failure(cause), twins_(std::move(twins)) {}
  const std::vector<FileIdentity>& Twins() const { return twins_; }

 private:
  std::vector<FileIdentity> twins_;
};

// The byte that Tamrix runs lock to keep each other off one file: far past
// the end of any real file, so that no byte of data is ever locked (locks on
// Windows are mandatory) and the programs that read and write the data never
// meet the lock.
inline constexpr std::uint64_t kRunLockOffset = std::uint64_t{1} << 62;

enum class LockKind {
  kShared,     // held by any number of open files at once
  kExclusive,  // held by one open file, and then no shared lock either
};

// What File::Lock found: the lock taken, or whose lock stood in its way.
struct LockOutcome {
  enum class Holder {
    kThisFile,      // taken: the lock is this open file's
    kTamrixRun,     // a lock of exactly the byte: another Tamrix run's
    kOtherProgram,  // a lock over more than the byte (a whole-file lock)
    kGone,          // a lock was in the way, but none was when its holder was sought
  };
  Holder holder = Holder::kThisFile;
  std::uint64_t process = 0;  // kOtherProgram: its process id, 0 where the host tells none
  bool Taken() const { return holder == Holder::kThisFile; }
};

// An open regular file, read and written at explicit offsets. Other programs
// keep full access to its data while it is open; Lock locks only the byte at
// kRunLockOffset. The loops, the refusals and the failure texts are this
// class's; each file system supplies only its single calls, below.
class File {
 public:
  virtual ~File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // The host path that was opened, for messages.
  const std::string& HostPath() const { return host_path_; }

  // The identity of the file that was opened.
  FileIdentity Identity() const { return identity_; }
  void SetIdentity(FileIdentity identity) { identity_ = identity; }

  // True when the file could only be opened for reading.
  bool ReadOnly() const { return !read_only_why_.empty(); }

  // The length in bytes, now, by the cheapest call that tells it (it is
  // asked before every record written).
  std::uint64_t Length();

  // When the file was last written, now, as a count of the host's own
  // units: the same for as long as nothing writes the file.
  std::uint64_t ModifiedTime();

  // Reads up to n bytes at offset into buf and returns how many were read:
  // fewer than n only where the file ends. Throws Failure on an error.
  std::size_t ReadAt(std::uint64_t offset, void* buf, std::size_t n);

  // Writes all n bytes at offset, continuing after short writes. Throws
  // Failure on an error, also when the file was opened for reading only.
  void WriteAt(std::uint64_t offset, const void* buf, std::size_t n);

  // The permission bits (a POSIX mode's 07777) the file had when it was
  // opened; 0 on a host that keeps none (Windows, where an ACL rules).
  std::uint32_t Permissions() const { return permissions_; }
  void SetFoundPermissions(std::uint32_t bits) { permissions_ = bits; }

  // Gives the file the permission bits `bits` less the process's umask, as
  // a file created with them would get; nothing on a host that keeps none.
  // Throws Failure on an error.
  void SetPermissions(std::uint32_t bits);

  // Takes an advisory lock of the kind on the byte at kRunLockOffset, held
  // until the file is closed; the lock belongs to this open file, not to the
  // process. Where another open file holds a lock that conflicts with it,
  // says at once whose that lock is; any other refusal throws Failure. A
  // shared lock works on a file opened for reading only, an exclusive one
  // does not.
  LockOutcome Lock(LockKind kind);

  // Hands what was written to the file to the disk and waits until it is
  // there (fsync). Throws Failure on an error.
  void Flush();

  // Closes the file. Throws Failure when the system reports an error; a
  // second call does nothing. The destructor closes silently.
  void Close();

 protected:
  // `read_only_why`, when not empty, says why the file was opened for
  // reading only; writing it then fails with that reason. `subject` names
  // the file in failures.
  File(std::string host_path, std::string subject, std::string read_only_why);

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

enum class OpenMode {
  kRead,             // reading only; a missing file is a failure
  kReadWrite,        // reading and writing, or reading only where writing is
                     // refused; a missing file is a failure
  kReadWriteCreate,  // as kReadWrite, but a missing file is created empty
  kReadIfExists,     // as kRead, but a missing file (in an existing
                     // directory) is no failure: Open returns null
};

// How OpenHostFile opens a file.
enum class HostOpenMode {
  kRead,       // an existing regular file, for reading only
  kCreateNew,  // a new file, created empty for reading and writing, and
               // only for its owner (0600; on Windows its folder's default
               // ACL); a name already taken (by a file, a directory, a
               // symbolic link, dangling or not) is a failure: nothing is
               // opened or overwritten
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Opens the regular file named by the DOS-style path. Anything but a
  // regular file (a directory, FIFO, device, socket) is a failure, and the
  // open never blocks. *created, when given, tells whether the file was
  // created by this call. Returns null only for kReadIfExists.
  virtual std::unique_ptr<File> Open(std::string_view dos_path, OpenMode mode,
                                     std::string_view subject, bool* created = nullptr) = 0;

  // Opens the file at a path of the host exactly as it is given (a path the
  // user typed, relative to the working directory): no drive letter is
  // mapped and no name is matched without regard to case. Only a regular
  // file is opened, and the open never blocks. The failure of a kCreateNew
  // names the operation "create".
  virtual std::unique_ptr<File> OpenHostFile(std::string_view host_path, HostOpenMode mode,
                                             std::string_view subject) = 0;

  // Deletes the file `opened`, which this file system opened and which has
  // been closed, by the name it was opened under, but only if just before
  // the delete that name still stands for that very file (its identity) and
  // the file is still empty. Otherwise nothing is deleted and Failure says
  // why: a file put in its place, or written to, is never deleted.
  virtual void DeleteIfEmpty(const File& opened, std::string_view subject) = 0;
};

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_FILES_H_
