#include "platform/windows/files.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/failure.h"
#include "platform/host.h"
#include "platform/open_policy.h"
#include "platform/windows/calls.h"
#include "platform/windows/text.h"

namespace tamrix {
namespace {

constexpr DWORD kShareMode = FILE_SHARE_READ | FILE_SHARE_WRITE;
// The most bytes one ReadFile or WriteFile call is given.
constexpr std::size_t kMaxChunk = 1u << 30;

OVERLAPPED AtOffset(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

// What a handle that is not a regular file is.
const char* KindOf(DWORD type) {
  switch (type) {
    case FILE_TYPE_CHAR:
      return "a character device";
    case FILE_TYPE_PIPE:
      return "a pipe";
    default:
      return "of unknown kind";
  }
}

// The lock of one byte at `offset`, failing at once where another handle
// holds a lock in the way (ERROR_LOCK_VIOLATION), and its release: 0 or the
// error.
DWORD LockByte(HANDLE file, std::uint64_t offset, bool exclusive) {
  OVERLAPPED at = AtOffset(offset);
  const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
  return windows_calls.lock_file(file, flags, 0, 1, 0, &at) ? DWORD{0} : ::GetLastError();
}

DWORD UnlockByte(HANDLE file, std::uint64_t offset) {
  OVERLAPPED at = AtOffset(offset);
  return windows_calls.unlock_file(file, 0, 1, 0, &at) ? DWORD{0} : ::GetLastError();
}

class WindowsFile : public File {
 public:
  WindowsFile(HANDLE handle, std::string host_path, std::wstring wide_path, std::string subject,
              std::string read_only_why)
      : File(std::move(host_path), std::move(subject), std::move(read_only_why)),
        handle_(handle),
        wide_path_(std::move(wide_path)) {}

  ~WindowsFile() override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    if (locked_) UnlockByte(handle_, kRunLockOffset);
    windows_calls.close_handle(handle_);
  }

  // The name the file was opened by, as the system was given it.
  const std::wstring& WidePath() const { return wide_path_; }

 private:
  HostCall LengthCall() override {
    LARGE_INTEGER size{};
    if (handle_ == INVALID_HANDLE_VALUE) return {0, WindowsErrorText(ERROR_INVALID_HANDLE)};
    if (!windows_calls.get_file_size(handle_, &size))
      return {0, WindowsErrorText(::GetLastError())};
    return {static_cast<std::uint64_t>(size.QuadPart), ""};
  }

  HostCall ModifiedTimeCall() override {
    FILETIME written{};
    if (handle_ == INVALID_HANDLE_VALUE) return {0, WindowsErrorText(ERROR_INVALID_HANDLE)};
    if (!windows_calls.get_file_time(handle_, nullptr, nullptr, &written)) {
      return {0, WindowsErrorText(::GetLastError())};
    }
    return {(static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime, ""};
  }

  HostCall ReadCall(std::uint64_t offset, void* buf, std::size_t n) override {
    DWORD got = 0;
    const auto chunk = static_cast<DWORD>(std::min(n, kMaxChunk));
    OVERLAPPED at = AtOffset(offset);
    if (!windows_calls.read_file(handle_, buf, chunk, &got, &at)) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_HANDLE_EOF) return {0, WindowsErrorText(error)};
      got = 0;
    }
    return {got, ""};
  }

  HostCall WriteCall(std::uint64_t offset, const void* buf, std::size_t n) override {
    DWORD put = 0;
    const auto chunk = static_cast<DWORD>(std::min(n, kMaxChunk));
    OVERLAPPED at = AtOffset(offset);
    if (!windows_calls.write_file(handle_, buf, chunk, &put, &at)) {
      return {0, WindowsErrorText(::GetLastError())};
    }
    return {put, ""};
  }

  // Byte-range locks on Windows are mandatory, which is why the byte lies
  // far past any data: a read or write of the file never meets it. Refused,
  // a lock of the byte below tells whose lock is in the way: one over both
  // is wider than a run's (another program's whole-range lock); where the
  // byte below is free, the byte itself is tried once more.
  HostLock LockCall(LockKind kind) override {
    using Holder = LockOutcome::Holder;
    const bool exclusive = kind == LockKind::kExclusive;
    const DWORD error = LockByte(handle_, kRunLockOffset, exclusive);
    if (error == 0) {
      locked_ = true;
      return {};
    }
    if (error != ERROR_LOCK_VIOLATION) return {{}, WindowsErrorText(error)};
    const DWORD below = Probe(kRunLockOffset - 1, exclusive);
    if (below == ERROR_LOCK_VIOLATION) return {{Holder::kOtherProgram}, ""};
    const DWORD again = below == 0 ? Probe(kRunLockOffset, exclusive) : below;
    if (again == ERROR_LOCK_VIOLATION) return {{Holder::kTamrixRun}, ""};
    if (again != 0) return {{}, WindowsErrorText(again)};
    return {{Holder::kGone}, ""};
  }

  // The lock of the byte at `offset`, given back at once: 0 when it could
  // be taken, else the error.
  DWORD Probe(std::uint64_t offset, bool exclusive) {
    const DWORD error = LockByte(handle_, offset, exclusive);
    if (error == 0) UnlockByte(handle_, offset);
    return error;
  }

  HostCall FlushCall() override {
    if (!windows_calls.flush_file_buffers(handle_)) return {0, WindowsErrorText(::GetLastError())};
    return {0, ""};
  }

  bool IsOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }

  // The lock is given back before the handle goes: Windows frees the locks
  // of a closed handle only when it gets round to it.
  std::string CloseCall() override {
    HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    if (std::exchange(locked_, false)) UnlockByte(handle, kRunLockOffset);
    if (!windows_calls.close_handle(handle)) return WindowsErrorText(::GetLastError());
    return "";
  }

  HANDLE handle_;
  std::wstring wide_path_;
  bool locked_ = false;
};

bool Exists(const std::wstring& path) {
  return windows_calls.get_file_attributes(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsDirectory(const std::wstring& path) {
  const DWORD attributes = windows_calls.get_file_attributes(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// How the bytes of a path stand for its characters: a DOS path's as code
// page 437, a host path's (from the command line) as UTF-8.
enum class PathText { kCp437, kUtf8 };

// Empty where `file` (on `handle`) is a regular file: not a device such as
// NUL, CON or COM1, a pipe or a directory; else why it is not.
std::string MakeReady(File& file, HANDLE handle) {
  ::SetLastError(0);
  const DWORD type = windows_calls.get_file_type(handle);
  if (const DWORD type_error = ::GetLastError(); type == FILE_TYPE_UNKNOWN && type_error != 0) {
    return WindowsErrorText(type_error);
  }
  if (type != FILE_TYPE_DISK) return std::string("not a regular file but ") + KindOf(type);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!windows_calls.get_file_information(handle, &info)) {
    return WindowsErrorText(::GetLastError());
  }
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return "not a regular file but a directory";
  file.SetIdentity(IdentityOf(info));
  return "";
}

// The single open under the shared policy, by handles, of a path whose
// bytes stand for its characters as `kText` says.
template <PathText kText>
Opened OpenOnce(const std::string& path, Opened::Access access, std::string_view subject,
                const std::string& read_only_why) {
  using Access = Opened::Access;
  using Refusal = Opened::Refusal;
  const std::wstring wide = kText == PathText::kUtf8 ? Utf8ToWide(path) : Cp437ToWide(path);
  // Without backup semantics a directory cannot be opened at all; say what
  // it is rather than that access was denied. (CREATE_NEW fails on any
  // name already taken, a directory's too.)
  if (access != Access::kCreateNew && IsDirectory(wide)) {
    return {nullptr, Refusal::kOther, "not a regular file but a directory"};
  }
  const DWORD access_wanted = access == Access::kRead ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  const HANDLE handle = windows_calls.create_file(
      wide.c_str(), access_wanted, kShareMode, nullptr,
      access == Access::kCreateNew ? CREATE_NEW : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle != INVALID_HANDLE_VALUE) {
    auto file =
        std::make_unique<WindowsFile>(handle, path, wide, std::string(subject), read_only_why);
    const std::string why = MakeReady(*file, handle);
    if (!why.empty()) return {nullptr, Refusal::kUnusable, why};
    return {std::move(file), Refusal::kNone, ""};
  }
  const DWORD error = ::GetLastError();
  Refusal refusal = Refusal::kOther;
  if (error == ERROR_FILE_EXISTS && access == Access::kCreateNew) {
    refusal = Refusal::kExists;
  } else if (error == ERROR_FILE_NOT_FOUND) {
    // Windows tells a missing file (in an existing directory) from a
    // missing directory.
    refusal = Refusal::kMissing;
  } else if ((error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) &&
             access == Access::kReadWrite) {
    refusal = Refusal::kWritingRefused;
  }
  return {nullptr, refusal, WindowsErrorText(error)};
}

}  // namespace

std::string WindowsEnvironment::Get(std::string_view name) const {
  const std::wstring wide_name = Cp437ToWide(name);
  std::wstring value(256, L'\0');
  for (;;) {
    const DWORD length = windows_calls.get_environment_variable(wide_name.c_str(), value.data(),
                                                                static_cast<DWORD>(value.size()));
    if (length == 0) return "";  // unset (ERROR_ENVVAR_NOT_FOUND) or empty
    if (length < value.size()) {
      value.resize(length);
      return WideToCp437(value);
    }
    value.resize(length);  // too small: `length` is the size needed
  }
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::string WindowsErrorText(DWORD error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPWSTR>(&buffer),
      0, nullptr);
  std::string text;
  if (length > 0 && buffer != nullptr) text = WideToUtf8(std::wstring_view(buffer, length));
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  if (!text.empty() && text.back() == '.') text.pop_back();
  if (text.empty()) text = "error " + std::to_string(error);
  return text;
}

namespace {

// The Windows path of a DOS path: on a drive that TAMRIX_DRIVE_X maps, its
// names under the mapped folder; any other path as it stands.
std::string WindowsPath(std::string_view dos_path, const Environment& env) {
  const DosNames split = SplitDosPath(dos_path, env);
  if (split.folder.empty()) return std::string(dos_path);
  std::string path = split.folder;
  for (std::string_view name : split.names) {
    if (path.back() != '\\' && path.back() != '/') path += '\\';
    path += name;
  }
  return path;
}

// Files by their DOS paths, native here but for the mapped drives.
class WindowsFileSystem final : public FileSystem {
 public:
  explicit WindowsFileSystem(const Environment& env) : env_(env) {}

  std::unique_ptr<File> Open(std::string_view dos_path, OpenMode mode, std::string_view subject,
                             bool* created) override {
    RefuseControlBytes(dos_path, dos_path, subject, "open");
    const std::string path = WindowsPath(dos_path, env_);
    // A file name that is not there is named as DOS spells it, in upper case
    // (the program's "MakeWild.dat" included); directories as given.
    const bool exists = Exists(Cp437ToWide(path));
    return OpenByPolicy(OpenOnce<PathText::kCp437>,
                        {path, exists, exists ? path : UpperFileName(path)}, mode, subject,
                        created);
  }

  std::unique_ptr<File> OpenHostFile(std::string_view host_path, HostOpenMode mode,
                                     std::string_view subject) override {
    RefuseControlBytes(host_path, host_path, subject,
                       mode == HostOpenMode::kCreateNew ? "create" : "open");
    return OpenHostFileByPolicy(OpenOnce<PathText::kUtf8>, host_path, mode, subject);
  }

  void DeleteIfEmpty(const File& opened, std::string_view subject) override {
    const std::string& path = opened.HostPath();
    RefuseControlBytes(path, path, subject, "delete");
    // By the name it was opened by (this file system's file): a host file's
    // is UTF-8, a DOS file's code page 437.
    const std::wstring& wide = static_cast<const WindowsFile&>(opened).WidePath();
    auto fail = [&](const std::string& what) {
      return Failure::Cannot(subject, "delete", path, what);
    };
    // A handle of its own holds the file the name stands for now; that file
    // is checked and then deleted through the handle, so that the file
    // checked is the file deleted. Others keep read, write and delete access.
    HANDLE handle =
        windows_calls.create_file(wide.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) throw fail(WindowsErrorText(::GetLastError()));
    struct Closer {
      HANDLE handle;
      ~Closer() { windows_calls.close_handle(handle); }
    } closer{handle};
    BY_HANDLE_FILE_INFORMATION info{};
    if (!windows_calls.get_file_information(handle, &info)) {
      throw fail(WindowsErrorText(::GetLastError()));
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        IdentityOf(info) != opened.Identity()) {
      throw fail(kNameTakenAfterCheck);
    }
    const std::uint64_t size =
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size != 0) throw fail(kWrittenAfterCheck);
    // The file goes when the last handle to it is closed: ours, just below.
    FILE_DISPOSITION_INFO disposition = {TRUE};
    if (!windows_calls.set_file_information(handle, FileDispositionInfo, &disposition,
                                            sizeof disposition)) {
      throw fail(WindowsErrorText(::GetLastError()));
    }
  }

 private:
  const Environment& env_;
};

}  // namespace

std::unique_ptr<Environment> MakeHostEnvironment() {
  return std::make_unique<WindowsEnvironment>();
}

std::unique_ptr<FileSystem> MakeHostFileSystem(const Environment& env) {
  return std::make_unique<WindowsFileSystem>(env);
}

}  // namespace tamrix
