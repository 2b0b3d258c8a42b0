#include "support/memory_file_system.h"

#include <algorithm>
#include <cstring>

#include "run/failure.h"

namespace tamrix {

struct Node {
  std::shared_ptr<std::string> data;
  bool directory = false;
  bool refuse_writing = false;
};

struct Fault {
  MemoryFileSystem::Op op;
  int remaining;
  std::string message;
  bool partial;
};

struct MemoryFileSystem::State {
  std::map<std::string, Node> nodes;
  std::vector<Fault> faults;
  std::vector<Entry> log;
  std::function<void(const std::string&)> on_read;
  int open_files = 0;

  // Counts the operation against the armed faults; returns the message of
  // the fault that fires, if one does.
  const Fault* Fire(Op op) {
    for (auto& fault : faults) {
      if (fault.op == op && fault.remaining > 0 && --fault.remaining == 0) return &fault;
    }
    return nullptr;
  }
};

namespace {

std::string Cause(std::string_view subject, const char* operation, const std::string& path,
                  const std::string& message) {
  return std::string(subject) + ": " + operation + " " + path + ": " + message;
}

class MemoryFile : public File {
 public:
  MemoryFile(std::shared_ptr<MemoryFileSystem::State> state, std::string path,
             std::string subject, std::shared_ptr<std::string> data, bool read_only)
      : state_(std::move(state)),
        path_(std::move(path)),
        subject_(std::move(subject)),
        data_(std::move(data)),
        read_only_(read_only) {
    ++state_->open_files;
  }
  ~MemoryFile() override {
    if (open_) --state_->open_files;
  }

  const std::string& HostPath() const override { return path_; }
  std::uint64_t Length() override { return data_->size(); }

  std::size_t ReadAt(std::uint64_t offset, void* buf, std::size_t n) override {
    if (state_->on_read) state_->on_read(path_);
    state_->log.push_back({MemoryFileSystem::Op::kRead, path_, offset, n});
    if (const Fault* fault = state_->Fire(MemoryFileSystem::Op::kRead)) {
      throw Failure(Cause(subject_, "cannot read", path_, fault->message));
    }
    if (offset >= data_->size()) return 0;
    std::size_t count = std::min<std::uint64_t>(n, data_->size() - offset);
    std::memcpy(buf, data_->data() + offset, count);
    return count;
  }

  void WriteAt(std::uint64_t offset, const void* buf, std::size_t n) override {
    state_->log.push_back({MemoryFileSystem::Op::kWrite, path_, offset, n});
    if (read_only_) {
      throw Failure(Cause(subject_, "cannot write", path_,
                          "Permission denied (the file could only be opened for reading)"));
    }
    std::size_t count = n;
    const Fault* fault = state_->Fire(MemoryFileSystem::Op::kWrite);
    if (fault) count = fault->partial ? n / 2 : 0;
    if (data_->size() < offset + count) data_->resize(offset + count);
    std::memcpy(data_->data() + offset, buf, count);
    if (fault) throw Failure(Cause(subject_, "cannot write", path_, fault->message));
  }

  bool ReadOnly() const override { return read_only_; }

  void Close() override {
    if (!open_) return;
    open_ = false;
    --state_->open_files;
    state_->log.push_back({MemoryFileSystem::Op::kClose, path_});
    if (const Fault* fault = state_->Fire(MemoryFileSystem::Op::kClose)) {
      throw Failure(Cause(subject_, "cannot close", path_, fault->message));
    }
  }

 private:
  std::shared_ptr<MemoryFileSystem::State> state_;
  std::string path_;
  std::string subject_;
  std::shared_ptr<std::string> data_;
  bool read_only_;
  bool open_ = true;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem() : state_(std::make_shared<State>()) {}
MemoryFileSystem::~MemoryFileSystem() = default;

void MemoryFileSystem::Put(const std::string& path, const std::string& bytes) {
  auto it = state_->nodes.find(path);
  if (it != state_->nodes.end() && !it->second.directory) {
    *it->second.data = bytes;  // files open on it see the new bytes
    return;
  }
  state_->nodes[path] = Node{std::make_shared<std::string>(bytes), false, false};
}

void MemoryFileSystem::PutDirectory(const std::string& path) {
  state_->nodes[path] = Node{nullptr, true, false};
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
  state_->faults.push_back({op, nth, message, partial});
}

void MemoryFileSystem::OnRead(std::function<void(const std::string&)> hook) {
  state_->on_read = std::move(hook);
}

const std::vector<MemoryFileSystem::Entry>& MemoryFileSystem::log() const { return state_->log; }

int MemoryFileSystem::Count(Op op, const std::string& path) const {
  return static_cast<int>(std::count_if(state_->log.begin(), state_->log.end(),
                                        [&](const Entry& e) { return e.op == op && e.path == path; }));
}

int MemoryFileSystem::open_files() const { return state_->open_files; }

std::unique_ptr<File> MemoryFileSystem::Open(std::string_view dos_path, OpenMode mode,
                                             std::string_view subject, bool* created) {
  std::string path(dos_path);
  state_->log.push_back({Op::kOpen, path});
  if (created) *created = false;
  if (const Fault* fault = state_->Fire(Op::kOpen)) {
    throw Failure(Cause(subject, "cannot open", path, fault->message));
  }
  auto it = state_->nodes.find(path);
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
  bool read_only = mode == OpenMode::kRead || mode == OpenMode::kReadIfExists ||
                   it->second.refuse_writing;
  return std::make_unique<MemoryFile>(state_, path, std::string(subject), it->second.data,
                                      read_only);
}

void MemoryFileSystem::Delete(std::string_view dos_path, std::string_view subject) {
  std::string path(dos_path);
  state_->log.push_back({Op::kDelete, path});
  if (const Fault* fault = state_->Fire(Op::kDelete)) {
    throw Failure(Cause(subject, "cannot delete", path, fault->message));
  }
  if (state_->nodes.erase(path) == 0) {
    throw Failure(Cause(subject, "cannot delete", path, "No such file or directory"));
  }
}

}  // namespace tamrix
