#include "platform/files.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/ascii_case.h"
#include "base/failure.h"
#include "platform/error_line.h"
#include "platform/open_policy.h"

namespace tamrix {
namespace {

std::string At(const std::string& path, std::uint64_t offset) {
  return path + " at byte " + std::to_string(offset);
}

// What one call of the host gave, or its failure: "<subject>: cannot <verb>
// <path>: <the system's text>".
template <typename HostCall>
std::uint64_t Checked(const HostCall& call, std::string_view subject, std::string_view verb,
                      const std::string& path) {
  if (!call.error.empty()) throw Failure::Cannot(subject, verb, path, call.error);
  return call.amount;
}

}  // namespace

std::string WritingRefusedAtOpen(std::string_view system_text) {
  return "writing was refused at the open (" + std::string(system_text) +
         "), so it was opened for reading only";
}

File::File(std::string host_path, std::string subject, std::string read_only_why)
    : host_path_(std::move(host_path)),
      subject_(std::move(subject)),
      read_only_why_(std::move(read_only_why)) {}

std::uint64_t File::Length() { return Checked(LengthCall(), subject_, "read", host_path_); }

std::uint64_t File::ModifiedTime() {
  return Checked(ModifiedTimeCall(), subject_, "read", host_path_);
}

std::size_t File::ReadAt(std::uint64_t offset, void* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    const HostCall call = ReadCall(offset + done, static_cast<char*>(buf) + done, n - done);
    if (!call.error.empty()) {
      throw Failure::Cannot(subject_, "read", At(host_path_, offset), call.error);
    }
    if (call.amount == 0) break;
    done += static_cast<std::size_t>(call.amount);
  }
  return done;
}

void File::WriteAt(std::uint64_t offset, const void* buf, std::size_t n) {
  if (!read_only_why_.empty()) {
    throw Failure::Cannot(subject_, "write", At(host_path_, offset), read_only_why_);
  }
  std::size_t done = 0;
  while (done < n) {
    const HostCall call = WriteCall(offset + done, static_cast<const char*>(buf) + done, n - done);
    if (!call.error.empty()) {
      throw Failure::Cannot(subject_, "write", At(host_path_, offset), call.error);
    }
    if (call.amount == 0) {
      throw Failure::Cannot(subject_, "write", At(host_path_, offset), "the system wrote nothing");
    }
    done += static_cast<std::size_t>(call.amount);
  }
}

LockOutcome File::Lock(LockKind kind) {
  const HostLock call = LockCall(kind);
  if (!call.error.empty()) {
    throw Failure::Cannot(subject_, "lock", At(host_path_, kRunLockOffset), call.error);
  }
  return call.outcome;
}

void File::SetPermissions(std::uint32_t bits) {
  Checked(PermissionsCall(bits), subject_, "set the permissions of", host_path_);
}

void File::Flush() { Checked(FlushCall(), subject_, "flush", host_path_); }

void File::Close() {
  if (!IsOpen()) return;
  const std::string error = CloseCall();
  if (!error.empty()) throw Failure::Cannot(subject_, "close", host_path_, error);
}

void RefuseControlBytes(std::string_view path, std::string_view shown, std::string_view subject,
                        std::string_view verb) {
  for (char c : path) {
    const auto code = static_cast<std::uint8_t>(c);
    if (code < 32) {
      throw Failure::Cannot(
          subject, verb, PathForMessage(shown),
          "the name holds a control character (code " + std::to_string(code) + ")");
    }
  }
}

std::string UpperFileName(std::string_view path) {
  std::string shown(path);
  const std::size_t name = shown.find_last_of("\\/:");
  for (std::size_t i = name == std::string::npos ? 0 : name + 1; i < shown.size(); ++i) {
    shown[i] = AsciiUpper(shown[i]);
  }
  return shown;
}

DosNames SplitDosPath(std::string_view path, const Environment& env) {
  DosNames split;
  const bool on_drive = BeginsWithDrive(path);
  if (on_drive) {
    split.variable = std::string("TAMRIX_DRIVE_") + AsciiUpper(path[0]);
    split.folder = env.Get(split.variable);
    path.remove_prefix(2);
  }
  while (!path.empty()) {
    const std::size_t end = std::min(path.find_first_of("\\/"), path.size());
    const std::string_view name = path.substr(0, end);
    path.remove_prefix(std::min(end + 1, path.size()));
    if (on_drive && name == "..") {
      if (!split.names.empty()) split.names.pop_back();
    } else if (!name.empty()) {
      split.names.push_back(name);
    }
  }
  return split;
}

}  // namespace tamrix
