#include "support/memory_file_system.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/failure.h"

namespace tamrix {

struct Node {
  std::shared_ptr<std::string> data;
  bool directory = false;
  bool refuse_writing = false;
  std::uint64_t id = 0;  // the file's number, new for every file put
};

struct ArmedFault {
  MemoryFileSystem::Op op;
  int remaining;
  MemoryFileSystem::Fault kind;
  std::string message;
  std::uint64_t end = 0;  // kCutShort: the file offset the write stops at
};

// The locks the open files of one file hold.
struct HeldLocks {
  int shared = 0;
  bool exclusive = false;
};

struct MemoryFileSystem::State {
  std::map<std::string, Node> nodes;
  std::map<std::uint64_t, HeldLocks> locks;  // by file number
  std::vector<ArmedFault> faults;
  std::vector<Entry> log;
  std::function<void(const std::string&)> on_read;
  std::function<void(const std::string&)> on_write;
  std::function<void(const std::string&)> on_delete;
  std::uint64_t next_id = 1;
  // The time each file (by its number) was last written: a count of the
  // writes and puts of every file.
  std::map<std::uint64_t, std::uint64_t> modified;
  std::uint64_t writes = 0;
  int open_files = 0;
  int fired = 0;

  // Logs the operation and counts it against every armed fault of its kind;
  // returns the fault that fires, if one does.
  const ArmedFault* Record(Entry entry) {
    const ArmedFault* firing = nullptr;
    for (auto& fault : faults) {
      if (fault.op == entry.op && fault.remaining > 0 && --fault.remaining == 0 && !firing) {
        firing = &fault;
      }
    }
    entry.fault = firing != nullptr;
    if (firing) ++fired;
    log.push_back(std::move(entry));
    return firing;
  }
};

namespace {

std::string Cause(std::string_view subject, const char* operation, const std::string& path,
                  const std::string& message) {
  return std::string(subject) + ": " + operation + " " + path + ": " + message;
}

class MemoryFile : public File {
 public:
  MemoryFile(std::shared_ptr<MemoryFileSystem::State> state, std::string path, std::string subject,
             std::shared_ptr<std::string> data, bool read_only, std::uint64_t id)
      : state_(std::move(state)),
        path_(std::move(path)),
        subject_(std::move(subject)),
        data_(std::move(data)),
        read_only_(read_only),
        id_(id) {
    ++state_->open_files;
  }
  ~MemoryFile() override {
    if (open_) --state_->open_files;
    Unlock();
  }

  const std::string& HostPath() const override { return path_; }
  FileIdentity Identity() const override { return {0, id_}; }
  std::uint64_t Length() override {
    if (const ArmedFault* fault = state_->Record({MemoryFileSystem::Op::kLength, path_})) {
      throw Failure(Cause(subject_, "cannot read", path_, fault->message));
    }
    return data_->size();
  }
  std::uint64_t ModifiedTime() override { return state_->modified[id_]; }

  std::size_t ReadAt(std::uint64_t offset, void* buf, std::size_t n) override {
    if (state_->on_read) state_->on_read(path_);
    const ArmedFault* fault = state_->Record({MemoryFileSystem::Op::kRead, path_, offset, n});
    if (fault && fault->kind != MemoryFileSystem::Fault::kShortRead) {
      throw Failure(Cause(subject_, "cannot read", path_, fault->message));
    }
    if (offset >= data_->size()) return 0;
    std::size_t count = std::min<std::uint64_t>(n, data_->size() - offset);
    if (fault) count /= 2;
    std::memcpy(buf, data_->data() + offset, count);
    return count;
  }

  void WriteAt(std::uint64_t offset, const void* buf, std::size_t n) override {
    using Kind = MemoryFileSystem::Fault;
    if (state_->on_write) state_->on_write(path_);
    const ArmedFault* fault = state_->Record({MemoryFileSystem::Op::kWrite, path_, offset, n});
    if (read_only_) {
      throw Failure(Cause(subject_, "cannot write", path_,
                          "Permission denied (the file could only be opened for reading)"));
    }
    const char* bytes = static_cast<const char*>(buf);
    const Kind kind = fault ? fault->kind : Kind::kShortWrite;
    if (fault && kind == Kind::kError) {
      throw Failure(Cause(subject_, "cannot write", path_, fault->message));
    }
    if (fault && kind == Kind::kCutShort) {
      Put(offset, bytes,
          static_cast<std::size_t>(std::clamp(fault->end, offset, offset + n) - offset));
      throw Failure(Cause(subject_, "cannot write", path_, fault->message));
    }
    // A write in two parts: the first half, then (unless it fails) the rest.
    const std::size_t first = fault ? n / 2 : n;
    Put(offset, bytes, first);
    if (fault && kind == Kind::kPartWriteFail) {
      throw Failure(Cause(subject_, "cannot write", path_, fault->message));
    }
    Put(offset + first, bytes + first, n - first);
  }

  bool ReadOnly() const override { return read_only_; }

  bool Lock(LockKind kind) override {
    if (const ArmedFault* fault = state_->Record({MemoryFileSystem::Op::kLock, path_})) {
      throw Failure(Cause(subject_, "cannot lock", path_, fault->message));
    }
    if (kind == LockKind::kExclusive && read_only_) {
      throw Failure(Cause(subject_, "cannot lock", path_, "Bad file descriptor"));
    }
    Unlock();
    HeldLocks& locks = state_->locks[id_];
    if (locks.exclusive || (kind == LockKind::kExclusive && locks.shared > 0)) return false;
    if (kind == LockKind::kExclusive) {
      locks.exclusive = true;
    } else {
      ++locks.shared;
    }
    held_ = kind;
    return true;
  }

  void Flush() override {
    if (const ArmedFault* fault = state_->Record({MemoryFileSystem::Op::kFlush, path_})) {
      throw Failure(Cause(subject_, "cannot flush", path_, fault->message));
    }
  }

  void Close() override {
    if (!open_) return;
    open_ = false;
    --state_->open_files;
    Unlock();
    if (const ArmedFault* fault = state_->Record({MemoryFileSystem::Op::kClose, path_})) {
      throw Failure(Cause(subject_, "cannot close", path_, fault->message));
    }
  }

 private:
  // Gives back the lock this file holds, as its close does.
  void Unlock() {
    if (!held_) return;
    HeldLocks& locks = state_->locks[id_];
    if (*held_ == LockKind::kExclusive) {
      locks.exclusive = false;
    } else {
      --locks.shared;
    }
    held_.reset();
  }

  void Put(std::uint64_t offset, const char* bytes, std::size_t count) {
    if (count == 0) return;
    state_->modified[id_] = ++state_->writes;
    if (data_->size() < offset + count) data_->resize(offset + count);
    std::memcpy(data_->data() + offset, bytes, count);
  }

  std::shared_ptr<MemoryFileSystem::State> state_;
  std::string path_;
  std::string subject_;
  std::shared_ptr<std::string> data_;
  bool read_only_;
  std::uint64_t id_;
  bool open_ = true;
  std::optional<LockKind> held_;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem() : state_(std::make_shared<State>()) {}
MemoryFileSystem::~MemoryFileSystem() = default;

void MemoryFileSystem::Put(const std::string& path, const std::string& bytes) {
  auto it = state_->nodes.find(path);
  if (it != state_->nodes.end() && !it->second.directory) {
    *it->second.data = bytes;  // files open on it see the new bytes
    state_->modified[it->second.id] = ++state_->writes;
    return;
  }
  Replace(path, bytes);
}

void MemoryFileSystem::Replace(const std::string& path, const std::string& bytes) {
  state_->nodes[path] = Node{std::make_shared<std::string>(bytes), false, false, state_->next_id++};
}

void MemoryFileSystem::PutDirectory(const std::string& path) {
  state_->nodes[path] = Node{nullptr, true, false, state_->next_id++};
}

std::optional<std::string> MemoryFileSystem::Get(const std::string& path) const {
  auto it = state_->nodes.find(path);
  if (it == state_->nodes.end() || it->second.directory) return std::nullopt;
  return *it->second.data;
}

bool MemoryFileSystem::Exists(const std::string& path) const {
  return state_->nodes.count(path) != 0;
}

void MemoryFileSystem::RefuseWriting(const std::string& path) {
  state_->nodes.at(path).refuse_writing = true;
}

void MemoryFileSystem::InjectFault(Op op, int nth, const std::string& message, bool partial) {
  InjectFault(op, nth, partial ? Fault::kPartWriteFail : Fault::kError, message);
}

void MemoryFileSystem::InjectFault(Op op, int nth, Fault fault, const std::string& message) {
  state_->faults.push_back({op, nth, fault, message});
}

void MemoryFileSystem::InjectCut(int nth, std::uint64_t end) {
  state_->faults.push_back({Op::kWrite, nth, Fault::kCutShort, kEIO, end});
}

void MemoryFileSystem::OnRead(std::function<void(const std::string&)> hook) {
  state_->on_read = std::move(hook);
}

void MemoryFileSystem::OnWrite(std::function<void(const std::string&)> hook) {
  state_->on_write = std::move(hook);
}

void MemoryFileSystem::OnDelete(std::function<void(const std::string&)> hook) {
  state_->on_delete = std::move(hook);
}

const std::vector<MemoryFileSystem::Entry>& MemoryFileSystem::Log() const { return state_->log; }

int MemoryFileSystem::Count(Op op, const std::string& path) const {
  return static_cast<int>(
      std::count_if(state_->log.begin(), state_->log.end(),
                    [&](const Entry& e) { return e.op == op && e.path == path; }));
}

int MemoryFileSystem::Count(Op op) const {
  return static_cast<int>(std::count_if(state_->log.begin(), state_->log.end(),
                                        [&](const Entry& e) { return e.op == op; }));
}

int MemoryFileSystem::FaultsFired() const { return state_->fired; }

int MemoryFileSystem::OpenFiles() const { return state_->open_files; }

int MemoryFileSystem::Locks(const std::string& path) const {
  auto node = state_->nodes.find(path);
  if (node == state_->nodes.end()) return 0;
  auto locks = state_->locks.find(node->second.id);
  if (locks == state_->locks.end()) return 0;
  return locks->second.shared + (locks->second.exclusive ? 1 : 0);
}

std::unique_ptr<File> MemoryFileSystem::Open(std::string_view dos_path, OpenMode mode,
                                             std::string_view subject, bool* created) {
  std::string path(dos_path);
  if (created) *created = false;
  auto it = state_->nodes.find(path);
  const bool read_write = mode == OpenMode::kReadWrite || mode == OpenMode::kReadWriteCreate;
  bool refused = false;
  if (const ArmedFault* fault = state_->Record({Op::kOpen, path})) {
    const bool refusal =
        fault->kind == Fault::kError &&
        (fault->message == kEACCES || fault->message == kEPERM || fault->message == kEROFS);
    if (!(refusal && read_write && it != state_->nodes.end())) {
      throw Failure(Cause(subject, "cannot open", path, fault->message));
    }
    refused = true;  // writing refused: opened for reading only, as the system allows
  }
  if (it == state_->nodes.end()) {
    if (mode == OpenMode::kReadIfExists) return nullptr;
    if (mode != OpenMode::kReadWriteCreate) {
      throw Failure(Cause(subject, "cannot open", path, "No such file or directory"));
    }
    Put(path, "");
    it = state_->nodes.find(path);
    if (created) *created = true;
  }
  if (it->second.directory) {
    throw Failure(Cause(subject, "cannot open", path, "not a regular file"));
  }
  bool read_only = !read_write || it->second.refuse_writing || refused;
  return std::make_unique<MemoryFile>(state_, path, std::string(subject), it->second.data,
                                      read_only, it->second.id);
}

std::unique_ptr<File> MemoryFileSystem::OpenHostFile(std::string_view host_path, HostOpenMode mode,
                                                     std::string_view subject) {
  std::string path(host_path);
  const bool create = mode == HostOpenMode::kCreateNew;
  const char* operation = create ? "cannot create" : "cannot open";
  if (const ArmedFault* fault = state_->Record({Op::kOpen, path})) {
    throw Failure(Cause(subject, operation, path, fault->message));
  }
  auto it = state_->nodes.find(path);
  if (create) {
    if (it != state_->nodes.end()) throw Failure(Cause(subject, operation, path, "File exists"));
    Replace(path, "");
    it = state_->nodes.find(path);
  } else if (it == state_->nodes.end()) {
    throw Failure(Cause(subject, operation, path, "No such file or directory"));
  } else if (it->second.directory) {
    throw Failure(Cause(subject, operation, path, "not a regular file"));
  }
  return std::make_unique<MemoryFile>(state_, path, std::string(subject), it->second.data, !create,
                                      it->second.id);
}

void MemoryFileSystem::Delete(std::string_view dos_path, std::string_view subject) {
  std::string path(dos_path);
  if (state_->on_delete) state_->on_delete(path);
  if (const ArmedFault* fault = state_->Record({Op::kDelete, path})) {
    throw Failure(Cause(subject, "cannot delete", path, fault->message));
  }
  if (state_->nodes.erase(path) == 0) {
    throw Failure(Cause(subject, "cannot delete", path, "No such file or directory"));
  }
}

void MemoryFileSystem::DeleteIfEmpty(const File& opened, std::string_view subject) {
  const std::string path = opened.HostPath();
  if (state_->on_delete) state_->on_delete(path);
  if (const ArmedFault* fault = state_->Record({Op::kDelete, path})) {
    throw Failure(Cause(subject, "cannot delete", path, fault->message));
  }
  auto it = state_->nodes.find(path);
  if (it == state_->nodes.end()) {
    throw Failure(Cause(subject, "cannot delete", path, "No such file or directory"));
  }
  if (it->second.directory || FileIdentity{0, it->second.id} != opened.Identity()) {
    throw Failure(
        Cause(subject, "cannot delete", path,
              "another file took its name after it was found empty; nothing was deleted"));
  }
  if (!it->second.data->empty()) {
    throw Failure(Cause(subject, "cannot delete", path,
                        "it was written to after it was found empty; nothing was deleted"));
  }
  state_->nodes.erase(it);
}

}  // namespace tamrix
