// An in-memory FileSystem for tests: files are byte strings keyed by the
// DOS-style path exactly as the program spells it. Only the storage is its
// own: its files are File files and its opens go by the shared open
// policy, so that the product's read and write loops and its failure texts
// are what a test meets. It records every single call under them (an open,
// one read or write of a loop, a length, a lock, a flush, a close, a
// delete) and can be told to refuse writing or to fail a call, so that
// tests see what a run did to its files and how it meets faults.

#ifndef TAMRIX_TESTS_SUPPORT_MEMORY_FILE_SYSTEM_H_
#define TAMRIX_TESTS_SUPPORT_MEMORY_FILE_SYSTEM_H_

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/files.h"

namespace tamrix {

class MemoryFileSystem : public FileSystem {
 public:
  // kLength is a file's Length(), kLock its Lock(), kFlush its Flush().
  enum class Op { kOpen, kRead, kWrite, kClose, kDelete, kLength, kLock, kFlush };
  struct Entry {
    Op op;
    std::string path;
    std::uint64_t offset = 0;  // of a read or write call
    std::size_t size = 0;      // the bytes the call was asked to move
    bool fault = false;        // an injected fault fired at this call
    // Where the file's read or write began: the call's own offset, or, for
    // a call that continues a short one, the first call's.
    std::uint64_t start = 0;
    std::size_t moved = 0;  // the bytes the read or write call moved
  };

  // What an injected fault does to the call it fires at.
  enum class Fault {
    kError,          // the call fails with the message; a write puts out nothing
    kShortRead,      // the read delivers only the first half of the bytes it would
                     // (the file layer reads the rest by another call)
    kEndsEarly,      // the read delivers the first half, and the next read call
                     // finds the end of the file: as if it ended there
    kShortWrite,     // the write puts out half (the file layer writes the rest by
                     // another call): nothing fails
    kPartWriteFail,  // the write puts out the first half, and the next write call,
                     // which continues it, fails with the message
    kCutShort,       // the write puts out only its bytes before a file offset, and
                     // the call that continues it fails with the message (see
                     // InjectCut)
  };

  // System error messages, as the system words them.
  static constexpr const char* kEIO = "Input/output error";
  static constexpr const char* kENOSPC = "No space left on device";
  static constexpr const char* kEACCES = "Permission denied";
  static constexpr const char* kEPERM = "Operation not permitted";
  static constexpr const char* kEROFS = "Read-only file system";

  MemoryFileSystem();
  ~MemoryFileSystem() override;

  // Writes the file's bytes: a new file, or the same file rewritten (files
  // open on it see the new bytes).
  void Put(const std::string& path, const std::string& bytes);
  // A new file in place of the one under the name, as when another program
  // renames a file over it: files open on the old one keep its bytes, and
  // the name stands for a file of another identity.
  void Replace(const std::string& path, const std::string& bytes);
  // A directory (or other non-regular entry) standing under the name.
  void PutDirectory(const std::string& path);
  std::optional<std::string> Get(const std::string& path) const;
  bool Exists(const std::string& path) const;
  // The read-write opens of the file are refused with `message` (kEACCES,
  // kEPERM, kEROFS), as when the system refuses writing: the policy falls
  // back to reading only.
  void RefuseWriting(const std::string& path, const std::string& message = kEACCES);
  // The permission bits of the file under the name: 0644 for a file put,
  // 0666 for one the program creates by name, 0600 for a host file it
  // creates, as File::SetPermissions leaves them (no umask applies).
  void SetMode(const std::string& path, std::uint32_t bits);
  std::uint32_t Mode(const std::string& path) const;
  // Every read and write call moves at most `most` bytes, as a system may.
  void LimitCalls(std::size_t most);

  // The n-th call of the kind (from 1, counted from now) fails with
  // `message` as the system error. A write fault with `partial` writes the
  // first half of the bytes, and the call that continues it fails.
  void InjectFault(Op op, int nth, const std::string& message, bool partial = false);
  // The n-th call of the kind (from 1, counted from now) meets `fault`.
  // A kError of kEACCES, kEPERM or kEROFS at a read-write open of an
  // existing file is writing refused: the policy opens it for reading only.
  void InjectFault(Op op, int nth, Fault fault, const std::string& message = "");
  // The n-th write call (from 1, counted from now) puts out only its bytes
  // before file offset `end`, and fails with kEIO where it reaches no
  // further (or the call continuing it does): as a kill leaves a write that
  // the system had copied up to a page boundary.
  void InjectCut(int nth, std::uint64_t end);
  // Called before every read of a file, with the path (to change a file
  // under a run); not again for the calls that continue a short one.
  void OnRead(std::function<void(const std::string&)> hook);
  // Called before every write of a file, with the path (to change a file,
  // or run another program, while a run is half-way through its writes).
  void OnWrite(std::function<void(const std::string&)> hook);
  // Called before every delete, with the path (to change a file just before
  // it is deleted).
  void OnDelete(std::function<void(const std::string&)> hook);

  const std::vector<Entry>& Log() const;
  // Calls of the kind on the path; reads and writes count once for each
  // read or write of the file, however many calls it took.
  int Count(Op op, const std::string& path) const;
  // The same on any path.
  int Count(Op op) const;
  // Injected faults that have fired.
  int FaultsFired() const;
  // Files opened and not yet closed.
  int OpenFiles() const;
  // Files closed by their destructor, without a call of Close.
  int QuietCloses() const;
  // Open files holding a lock (File::Lock) on the file under the name.
  int Locks(const std::string& path) const;
  // From now, every Lock answers `answer` and holds nothing: taken, a file
  // system that keeps no locks (as some network file systems); refused, a
  // lock of another program, or one gone by the time its holder is sought.
  void AnswerLocks(LockOutcome answer);

  std::unique_ptr<File> Open(std::string_view dos_path, OpenMode mode, std::string_view subject,
                             bool* created) override;
  // Host paths are names of the same map as DOS paths, taken as they stand.
  std::unique_ptr<File> OpenHostFile(std::string_view host_path, HostOpenMode mode,
                                     std::string_view subject) override;
  // A test's own step: the program deletes a file only by DeleteIfEmpty.
  void Delete(std::string_view dos_path, std::string_view subject);
  void DeleteIfEmpty(const File& opened, std::string_view subject) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tamrix

#endif  // TAMRIX_TESTS_SUPPORT_MEMORY_FILE_SYSTEM_H_
