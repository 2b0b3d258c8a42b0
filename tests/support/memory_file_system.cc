#include "support/memory_file_system.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

#include "base/failure.h"
#include "platform/open_policy.h"

namespace tamrix {

struct Node {
  std::shared_ptr<std::string> data;
  bool directory = false;
  bool refuse_writing = false;
  std::uint64_t id = 0;       // the file's number, new for every file put
  std::string refusal;        // the system's text for refusing writing
  std::uint32_t mode = 0644;  // the permission bits
};

struct ArmedFault {
  MemoryFileSystem::Op op;
  // Calls of this kind still to come, the firing one included; a spent fault stays in the list at
  // 0.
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
  std::optional<LockOutcome> lock_answer;    // see AnswerLocks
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
  int quiet_closes = 0;
  int fired = 0;
  std::size_t most_per_call = static_cast<std::size_t>(-1);

  // Where a read or write call at `offset` began its operation: a call
  // where the call just before it (of the same kind and file) stopped short
  // continues that one.
  std::uint64_t StartOf(Op op, const std::string& path, std::uint64_t offset) const {
    if (log.empty()) return offset;
    const Entry& last = log.back();
    // A read of 100 at 0 that moved 40 makes the next one at 40 part of it, with start 0. A call
    // that moved nothing or everything ends the chain.
    if (last.op == op && last.path == path && last.moved > 0 && last.moved < last.size &&
        offset == last.offset + last.moved) {
      return last.start;
    }
    return offset;
  }

  // Logs the call and counts it against every armed fault of its kind;
  // returns the fault that fires, if one does.
  const ArmedFault* Record(Entry entry) {
    // Armed faults of the kind go on counting down after one fires: two that reach 0 on the same
    // call are both spent, the first armed fires, and `fired` grows by one. The pointer goes into
    // the vector, so it holds only until another fault is armed.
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

  std::uint32_t ModeOf(std::uint64_t id) const {
    for (const auto& [path, node] : nodes) {
      if (node.id == id) return node.mode;
    }
    return 0;
  }
};

namespace {

using Op = MemoryFileSystem::Op;
using Kind = MemoryFileSystem::Fault;

bool IsRefusal(const std::string& message) {
  return message == MemoryFileSystem::kEACCES || message == MemoryFileSystem::kEPERM ||
         message == MemoryFileSystem::kEROFS;
}

// A file of the in-memory file system: its bytes are its storage, and every
// call under the File loops is logged and may meet a fault.
class MemoryFile : public File {
 public:
  MemoryFile(std::shared_ptr<MemoryFileSystem::State> state, std::string path, std::string subject,
             std::shared_ptr<std::string> data, std::string read_only_why, std::uint64_t id)
      : File(path, std::move(subject), std::move(read_only_why)),
        state_(std::move(state)),
        path_(std::move(path)),
        data_(std::move(data)),
        id_(id) {
    SetIdentity({0, id});
    SetFoundPermissions(state_->ModeOf(id));
    ++state_->open_files;
  }
  ~MemoryFile() override {
    if (open_) {
      --state_->open_files;
      ++state_->quiet_closes;
    }
    Unlock();
  }

 private:
  HostCall LengthCall() override {
    if (const ArmedFault* fault = state_->Record({Op::kLength, path_})) return {0, fault->message};
    return {data_->size(), ""};
  }

  // Not logged, and no fault meets it. A file neither written nor put over since it was made reads
  // as time 0, the map's default.
  HostCall ModifiedTimeCall() override { return {state_->modified[id_], ""}; }

  HostCall ReadCall(std::uint64_t offset, void* buf, std::size_t n) override {
    const std::uint64_t start = state_->StartOf(Op::kRead, path_, offset);
    // Runs once per operation, not for its continuations, and before the size is looked at, so
    // bytes the hook puts are the ones read.
    if (start == offset && state_->on_read) state_->on_read(path_);
    const ArmedFault* fault = state_->Record({Op::kRead, path_, offset, n, false, start});
    // The end promised by kEndsEarly is reported once; later reads find the bytes again.
    if (std::exchange(ended_, false)) return {0, ""};
    if (fault && fault->kind != Kind::kShortRead && fault->kind != Kind::kEndsEarly) {
      return {0, fault->message};
    }
    if (offset >= data_->size()) return {0, ""};
    std::size_t count =
        std::min<std::uint64_t>(std::min(n, state_->most_per_call), data_->size() - offset);
    if (fault) {
      // Ten bytes become five. One becomes none, which already reads as the end, so ended_ is not
      // set then.
      count /= 2;
      ended_ = fault->kind == Kind::kEndsEarly && count > 0;
    }
    std::memcpy(buf, data_->data() + offset, count);
    state_->log.back().moved = count;
    return {count, ""};
  }

  HostCall WriteCall(std::uint64_t offset, const void* buf, std::size_t n) override {
    const std::uint64_t start = state_->StartOf(Op::kWrite, path_, offset);
    if (start == offset && state_->on_write) state_->on_write(path_);
    // The size logged is the one asked for, before LimitCalls cuts it, so StartOf sees a limited
    // call as stopped short.
    const ArmedFault* fault = state_->Record({Op::kWrite, path_, offset, n, false, start});
    // The second half of a fault that let part of the bytes through: this call is logged but
    // writes nothing.
    if (!continuation_failure_.empty()) return {0, std::exchange(continuation_failure_, "")};
    const char* bytes = static_cast<const char*>(buf);
    n = std::min(n, state_->most_per_call);
    if (!fault) {
      Put(offset, bytes, n);
      return {n, ""};
    }
    switch (fault->kind) {
      case Kind::kShortWrite:
        Put(offset, bytes, n / 2);
        return {n / 2, ""};
      // Of ten bytes five are written and the next write call fails; of one byte none is, so this
      // call itself fails.
      case Kind::kPartWriteFail:
        Put(offset, bytes, n / 2);
        if (n / 2 == 0) return {0, fault->message};
        continuation_failure_ = fault->message;
        return {n / 2, ""};
      case Kind::kCutShort: {
        // Writing 50 at 100 with an end of 120 moves 20 bytes and fails on the next call. An end
        // of 90 clamps to 100: nothing is written and this call fails. An end of 200 clamps to
        // 150: all 50 are written, and this call still fails.
        const auto count =
            static_cast<std::size_t>(std::clamp(fault->end, offset, offset + n) - offset);
        Put(offset, bytes, count);
        if (count == 0 || count == n) return {0, fault->message};
        continuation_failure_ = fault->message;
        return {count, ""};
      }
      default:
        return {0, fault->message};
    }
  }

  HostLock LockCall(LockKind kind) override {
    if (const ArmedFault* fault = state_->Record({Op::kLock, path_})) return {{}, fault->message};
    if (kind == LockKind::kExclusive && ReadOnly()) return {{}, "Bad file descriptor"};
    if (state_->lock_answer) return {*state_->lock_answer, ""};
    Unlock();
    HeldLocks& locks = state_->locks[id_];
    if (locks.exclusive || (kind == LockKind::kExclusive && locks.shared > 0)) {
      return {{LockOutcome::Holder::kTamrixRun}, ""};
    }
    if (kind == LockKind::kExclusive) {
      locks.exclusive = true;
    } else {
      ++locks.shared;
    }
    held_ = kind;
    return {};
  }

  HostCall PermissionsCall(std::uint32_t bits) override {
    for (auto& [path, node] : state_->nodes) {
      if (node.id == id_) node.mode = bits;
    }
    return {0, ""};
  }

  HostCall FlushCall() override {
    if (const ArmedFault* fault = state_->Record({Op::kFlush, path_})) return {0, fault->message};
    return {0, ""};
  }

  bool IsOpen() const override { return open_; }

  std::string CloseCall() override {
    // Done before the fault is looked up, so a close that fails still leaves the file closed and
    // unlocked.
    open_ = false;
    --state_->open_files;
    Unlock();
    if (const ArmedFault* fault = state_->Record({Op::kClose, path_})) return fault->message;
    return "";
  }

  // Gives back the lock this file holds, as its close does.
  void Unlock() {
    // LockCall, CloseCall and the destructor all come here, with or without a lock; held_ tells
    // whether there is one to give back.
    if (!held_) return;
    HeldLocks& locks = state_->locks[id_];
    if (*held_ == LockKind::kExclusive) {
      locks.exclusive = false;
    } else {
      --locks.shared;
    }
    held_.reset();
  }

  // Writes the bytes, and tells the log how many the call moved.
  void Put(std::uint64_t offset, const char* bytes, std::size_t count) {
    // The last entry is this call's own only because Record has just run; Put must not be called
    // without it.
    state_->log.back().moved = count;
    if (count == 0) return;
    state_->modified[id_] = ++state_->writes;
    // A write past the end fills the gap with NULs: 4 bytes at 10 in a file of 6 make it 14 long,
    // with indexes 6 to 9 zero.
    if (data_->size() < offset + count) data_->resize(offset + count);
    std::memcpy(data_->data() + offset, bytes, count);
  }

  std::shared_ptr<MemoryFileSystem::State> state_;
  std::string path_;
  std::shared_ptr<std::string> data_;
  std::uint64_t id_;
  bool open_ = true;
  std::optional<LockKind> held_;
  bool ended_ = false;                // kEndsEarly: the next read finds the end
  std::string continuation_failure_;  // the next write call fails with it
};

// The single open of the in-memory file system under the shared policy.
class MemoryOpens {
 public:
  using Access = Opened::Access;
  using Refusal = Opened::Refusal;

  MemoryOpens(std::shared_ptr<MemoryFileSystem::State> state, std::uint32_t create_mode)
      : state_(std::move(state)), create_mode_(create_mode) {}

  Opened operator()(const std::string& path, Access access, std::string_view subject,
                    const std::string& read_only_why) const {
    auto it = state_->nodes.find(path);
    const bool exists = it != state_->nodes.end();
    if (const ArmedFault* fault = state_->Record({Op::kOpen, path})) {
      const bool refused = fault->kind == Kind::kError && IsRefusal(fault->message) &&
                           access == Access::kReadWrite && exists;
      return {nullptr, refused ? Refusal::kWritingRefused : Refusal::kOther, fault->message};
    }
    if (access == Access::kCreateNew) {
      if (exists) return {nullptr, Refusal::kExists, "File exists"};
      state_->nodes[path] =
          Node{std::make_shared<std::string>(), false, false, state_->next_id++, "", create_mode_};
      it = state_->nodes.find(path);
    } else if (!exists) {
      return {nullptr, Refusal::kMissing, "No such file or directory"};
    } else if (it->second.directory) {
      return {nullptr, Refusal::kOther, "not a regular file but a directory"};
    } else if (access == Access::kReadWrite && it->second.refuse_writing) {
      return {nullptr, Refusal::kWritingRefused, it->second.refusal};
    }
    return {std::make_unique<MemoryFile>(state_, path, std::string(subject), it->second.data,
                                         read_only_why, it->second.id),
            Refusal::kNone, ""};
  }

 private:
  std::shared_ptr<MemoryFileSystem::State> state_;
  std::uint32_t create_mode_;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem() : state_(std::make_shared<State>()) {}
MemoryFileSystem::~MemoryFileSystem() = default;

void MemoryFileSystem::Put(const std::string& path, const std::string& bytes) {
  auto it = state_->nodes.find(path);
  // An existing file keeps its number, and with it its locks, and also any refusal to be written.
  if (it != state_->nodes.end() && !it->second.directory) {
    *it->second.data = bytes;  // files open on it see the new bytes
    state_->modified[it->second.id] = ++state_->writes;
    return;
  }
  Replace(path, bytes);
}

// Makes a new file each time: files open on the old one keep its bytes, and a refusal set on the
// path is gone.
void MemoryFileSystem::Replace(const std::string& path, const std::string& bytes) {
  state_->nodes[path] =
      Node{std::make_shared<std::string>(bytes), false, false, state_->next_id++, ""};
}

void MemoryFileSystem::PutDirectory(const std::string& path) {
  state_->nodes[path] = Node{nullptr, true, false, state_->next_id++, ""};
}

std::optional<std::string> MemoryFileSystem::Get(const std::string& path) const {
  auto it = state_->nodes.find(path);
  if (it == state_->nodes.end() || it->second.directory) return std::nullopt;
  return *it->second.data;
}

bool MemoryFileSystem::Exists(const std::string& path) const {
  return state_->nodes.count(path) != 0;
}

// Takes effect at later read-write opens; files already open go on writing. The path must exist,
// or at() throws std::out_of_range.
void MemoryFileSystem::RefuseWriting(const std::string& path, const std::string& message) {
  Node& node = state_->nodes.at(path);
  node.refuse_writing = true;
  node.refusal = message;
}

void MemoryFileSystem::SetMode(const std::string& path, std::uint32_t bits) {
  state_->nodes.at(path).mode = bits;
}

std::uint32_t MemoryFileSystem::Mode(const std::string& path) const {
  return state_->nodes.at(path).mode;
}

void MemoryFileSystem::LimitCalls(std::size_t most) { state_->most_per_call = most; }

void MemoryFileSystem::InjectFault(Op op, int nth, const std::string& message, bool partial) {
  InjectFault(op, nth, partial ? Fault::kPartWriteFail : Fault::kError, message);
}

// `nth` counts from 1 and from now: 2 lets the next call of that kind pass and fires on the one
// after. A read or write split over several calls counts once for each call.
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

namespace {

// A call that begins its read or write (or any other call).
bool Begins(const MemoryFileSystem::Entry& e) { return e.start == e.offset; }

}  // namespace

// A read done in three calls counts once here, though it takes three entries in Log() and three
// counts off an armed fault.
int MemoryFileSystem::Count(Op op, const std::string& path) const {
  return static_cast<int>(
      std::count_if(state_->log.begin(), state_->log.end(),
                    [&](const Entry& e) { return e.op == op && e.path == path && Begins(e); }));
}

int MemoryFileSystem::Count(Op op) const {
  return static_cast<int>(std::count_if(state_->log.begin(), state_->log.end(),
                                        [&](const Entry& e) { return e.op == op && Begins(e); }));
}

int MemoryFileSystem::FaultsFired() const { return state_->fired; }

int MemoryFileSystem::OpenFiles() const { return state_->open_files; }

int MemoryFileSystem::QuietCloses() const { return state_->quiet_closes; }

void MemoryFileSystem::AnswerLocks(LockOutcome answer) { state_->lock_answer = answer; }

// Looks up the number of the file now at the path, so locks on a deleted or replaced one are not
// seen. Two shared locks give 2, an exclusive one 1.
int MemoryFileSystem::Locks(const std::string& path) const {
  auto node = state_->nodes.find(path);
  if (node == state_->nodes.end()) return 0;
  auto locks = state_->locks.find(node->second.id);
  if (locks == state_->locks.end()) return 0;
  return locks->second.shared + (locks->second.exclusive ? 1 : 0);
}

std::unique_ptr<File> MemoryFileSystem::Open(std::string_view dos_path, OpenMode mode,
                                             std::string_view subject, bool* created) {
  const std::string path(dos_path);
  MemoryOpens opens(state_, 0666);
  return OpenByPolicy(opens, {path, Exists(path), path}, mode, subject, created);
}

std::unique_ptr<File> MemoryFileSystem::OpenHostFile(std::string_view host_path, HostOpenMode mode,
                                                     std::string_view subject) {
  MemoryOpens opens(state_, 0600);
  return OpenHostFileByPolicy(opens, host_path, mode, subject);
}

void MemoryFileSystem::Delete(std::string_view dos_path, std::string_view subject) {
  std::string path(dos_path);
  if (state_->on_delete) state_->on_delete(path);
  if (const ArmedFault* fault = state_->Record({Op::kDelete, path})) {
    throw Failure::Cannot(subject, "delete", path, fault->message);
  }
  if (state_->nodes.erase(path) == 0) {
    throw Failure::Cannot(subject, "delete", path, "No such file or directory");
  }
}

// Deletes only the very file that was opened, and only while it is empty. The hook runs before the
// lookup, so a test can swap or fill the file there: a swapped one has another number and fails
// with kNameTakenAfterCheck, a filled one with kWrittenAfterCheck.
void MemoryFileSystem::DeleteIfEmpty(const File& opened, std::string_view subject) {
  const std::string path = opened.HostPath();
  if (state_->on_delete) state_->on_delete(path);
  if (const ArmedFault* fault = state_->Record({Op::kDelete, path})) {
    throw Failure::Cannot(subject, "delete", path, fault->message);
  }
  auto it = state_->nodes.find(path);
  if (it == state_->nodes.end()) {
    throw Failure::Cannot(subject, "delete", path, "No such file or directory");
  }
  if (it->second.directory || FileIdentity{0, it->second.id} != opened.Identity()) {
    throw Failure::Cannot(subject, "delete", path, kNameTakenAfterCheck);
  }
  if (!it->second.data->empty()) {
    throw Failure::Cannot(subject, "delete", path, kWrittenAfterCheck);
  }
  state_->nodes.erase(it);
}

}  // namespace tamrix
