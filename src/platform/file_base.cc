#include "platform/file_base.h"

#include <utility>

#include "base/failure.h"

namespace tamrix {
namespace {

std::string At(const std::string& path, std::uint64_t offset) {
  return path + " at byte " + std::to_string(offset);
}

}  // namespace

std::string WritingRefusedAtOpen(std::string_view system_text) {
  return "writing was refused at the open (" + std::string(system_text) +
         "), so it was opened for reading only";
}

FileBase::FileBase(std::string host_path, std::string subject, std::string read_only_why)
    : host_path_(std::move(host_path)),
      subject_(std::move(subject)),
      read_only_why_(std::move(read_only_why)) {}

std::uint64_t FileBase::Length() {
  const HostCall call = LengthCall();
  if (!call.error.empty()) throw Failure::Cannot(subject_, "read", host_path_, call.error);
  return call.amount;
}

std::uint64_t FileBase::ModifiedTime() {
  const HostCall call = ModifiedTimeCall();
  if (!call.error.empty()) throw Failure::Cannot(subject_, "read", host_path_, call.error);
  return call.amount;
}

std::size_t FileBase::ReadAt(std::uint64_t offset, void* buf, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    // A short read moves both the offset and the buffer on: with n 100 and 60 bytes read, the next
    // call asks for 40 at offset + 60.
    const HostCall call = ReadCall(offset + done, static_cast<char*>(buf) + done, n - done);
    if (!call.error.empty()) {
      // The failure names the start of the whole request, not the place the failing call had
      // reached.
      throw Failure::Cannot(subject_, "read", At(host_path_, offset), call.error);
    }
    if (call.amount == 0) break;
    done += static_cast<std::size_t>(call.amount);
  }
  return done;
}

void FileBase::WriteAt(std::uint64_t offset, const void* buf, std::size_t n) {
  // Tested before the loop, so even a write of 0 bytes fails on such a file.
  if (!read_only_why_.empty()) {
    throw Failure::Cannot(subject_, "write", At(host_path_, offset), read_only_why_);
  }
  std::size_t done = 0;
  while (done < n) {
    const HostCall call = WriteCall(offset + done, static_cast<const char*>(buf) + done, n - done);
    if (!call.error.empty()) {
      throw Failure::Cannot(subject_, "write", At(host_path_, offset), call.error);
    }
    // Without this, a call that moves nothing would be repeated forever, since done would never
    // reach n.
    if (call.amount == 0) {
      throw Failure::Cannot(subject_, "write", At(host_path_, offset), "the system wrote nothing");
    }
    done += static_cast<std::size_t>(call.amount);
  }
}

LockOutcome FileBase::Lock(LockKind kind) {
  const HostLock call = LockCall(kind);
  if (!call.error.empty()) {
    throw Failure::Cannot(subject_, "lock", At(host_path_, kRunLockOffset), call.error);
  }
  return call.outcome;
}

void FileBase::SetPermissions(std::uint32_t bits) {
  const HostCall call = PermissionsCall(bits);
  if (!call.error.empty()) {
    throw Failure::Cannot(subject_, "set the permissions of", host_path_, call.error);
  }
}

void FileBase::Flush() {
  const HostCall call = FlushCall();
  if (!call.error.empty()) throw Failure::Cannot(subject_, "flush", host_path_, call.error);
}

void FileBase::Close() {
  // CloseCall gives up the handle even when it fails, so a Close after a thrown one returns here.
  if (!IsOpen()) return;
  const std::string error = CloseCall();
  if (!error.empty()) throw Failure::Cannot(subject_, "close", host_path_, error);
}

}  // namespace tamrix
