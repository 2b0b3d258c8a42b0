// The contract every FileSystem and its files keep, as one suite of cases
// run over each realisation: the POSIX host's, the Windows host's (under
// wine) and the in-memory one of the tests. A realisation gives its file
// system over a fresh directory of its own and the few faults the cases
// need, each at the level of single system calls.

#ifndef TAMRIX_TESTS_PLATFORM_FILE_CONTRACT_H_
#define TAMRIX_TESTS_PLATFORM_FILE_CONTRACT_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"

namespace tamrix {

class ContractFiles {
 public:
  enum class Call { kOpen, kRead, kWrite, kClose };

  virtual ~ContractFiles() = default;

  virtual FileSystem& Files() = 0;

  // A file in the directory of the test, by its name there ("ALLFILES.DAT"),
  // and its bytes ("<missing>" when there is none).
  virtual void Put(const std::string& name, const std::string& bytes) = 0;
  virtual std::string Read(const std::string& name) = 0;
  // The DOS path that names it, and the host path the file system gives it
  // (File::HostPath, and the failures of its reads and writes).
  virtual std::string Dos(const std::string& name) = 0;
  virtual std::string Host(const std::string& name) = 0;

  // From now, every read and write call moves at most `most` bytes.
  virtual void LimitCalls(std::size_t most) = 0;
  // The n-th write call from now (from 1) fails; the system's text for it.
  virtual std::string FailWriteCall(int nth) = 0;
  // The ways the host refuses writing at an open (read-only file, medium,
  // permissions), and, from now, read-write opens of `name` refused in the
  // `which`-th of them; the system's text for it.
  virtual int WritingRefusals() = 0;
  virtual std::string RefuseWriting(const std::string& name, int which) = 0;
  // The next read-write open fails with an error that is no refusal of
  // writing; the system's text for it.
  virtual std::string FailReadWriteOpen() = 0;
  // The next close closes the file and then reports an error; its text.
  virtual std::string FailClose() = 0;
  // The system's text for a name taken, at a create of a new file.
  virtual std::string NameTaken() = 0;

  // The calls of the kind made so far.
  virtual int Calls(Call call) = 0;

  // Another program's shared lock over the whole of `name` (a lock of its
  // own kind on the host, a whole-file lock by length 0 or the whole range),
  // held while the host lives; the process id that File::Lock should name
  // for it, 0 where the host tells none.
  virtual std::uint64_t LockWholeFile(const std::string& name) = 0;
  // From now, the system refuses each lock, and the lock in the way has gone
  // by the time its holder is sought.
  virtual void LockInTheWayGoes() = 0;
  // From now, the system grants every lock and keeps none, as a file system
  // that passes locks on without keeping them.
  virtual void KeepNoLocks() = 0;
};

struct ContractHost {
  const char* name;
  std::unique_ptr<ContractFiles> (*make)();
};

class FileContractTest : public ::testing::TestWithParam<ContractHost> {
 protected:
  FileContractTest() : host_(GetParam().make()) {}

  std::string ReadAll(File& file, std::uint64_t offset, std::size_t n) {
    std::string buf(n, '?');
    buf.resize(file.ReadAt(offset, buf.data(), n));
    return buf;
  }

  std::unique_ptr<ContractFiles> host_;
};

// The name of an instantiation's cases.
inline std::string ContractName(const ::testing::TestParamInfo<ContractHost>& info) {
  return info.param.name;
}

}  // namespace tamrix

#endif  // TAMRIX_TESTS_PLATFORM_FILE_CONTRACT_H_
