// An in-memory FileSystem for tests: files are byte strings keyed by the
// DOS-style path exactly as the program spells it. It records every
// operation and can be told to refuse writing or to fail an operation, so
// that tests see what a run did to its files and how it meets faults.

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
  enum class Op { kOpen, kRead, kWrite, kClose, kDelete };
  struct Entry {
    Op op;
    std::string path;
    std::uint64_t offset = 0;
    std::size_t size = 0;
  };

  MemoryFileSystem();
  ~MemoryFileSystem() override;

  void Put(const std::string& path, const std::string& bytes);
  // A directory (or other non-regular entry) standing under the name.
  void PutDirectory(const std::string& path);
  std::optional<std::string> Get(const std::string& path) const;
  bool Exists(const std::string& path) const;
  // The read-write open of the file falls back to reading only, as when the
  // system refuses writing (EACCES, EROFS).
  void RefuseWriting(const std::string& path);

  // The n-th operation of the kind (from 1, counted from now) fails with
  // `message` as the system error. A write fault with `partial` writes the
  // first half of the bytes before it fails.
  void InjectFault(Op op, int nth, const std::string& message, bool partial = false);
  // Called before every read, with the path (to change a file under a run).
  void OnRead(std::function<void(const std::string&)> hook);

  const std::vector<Entry>& log() const;
  int Count(Op op, const std::string& path) const;
  // Files opened and not yet closed.
  int open_files() const;

  std::unique_ptr<File> Open(std::string_view dos_path, OpenMode mode,
                             std::string_view subject, bool* created) override;
  void Delete(std::string_view dos_path, std::string_view subject) override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tamrix

#endif  // TAMRIX_TESTS_SUPPORT_MEMORY_FILE_SYSTEM_H_
