#include "platform/open_policy.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/ascii_case.h"
#include "base/failure.h"
#include "platform/error_line.h"

namespace tamrix {
namespace {

using Access = HostOpens::Access;
using Refusal = HostOpens::Refusal;

// The file opened, once it proves usable; closed (by its destructor) when
// it does not.
std::unique_ptr<File> Adopted(HostOpens& opens, std::unique_ptr<FileBase> file,
                              std::string_view subject, std::string_view operation) {
  const std::string why = opens.Adopt(*file);
  if (!why.empty()) throw Failure::Cannot(subject, operation, file->HostPath(), why);
  return file;
}

}  // namespace

std::unique_ptr<File> OpenByPolicy(HostOpens& opens, const PolicyPath& where, OpenMode mode,
                                   std::string_view subject, bool* created) {
  // Cleared before anything can throw and set from `made` only after Adopt has accepted the file,
  // so a failed open never reports a creation.
  if (created != nullptr) *created = false;
  auto fail = [&](const std::string& what) {
    return Failure::Cannot(subject, "open", where.shown, what);
  };
  HostOpens::Opened opened;
  bool made = false;
  // `where.exists` was learned before this call and may be out of date. A refusal of kExists
  // therefore falls through to the read-write open below, while any other refusal ends the
  // attempt.
  if (!where.exists && mode == OpenMode::kReadWriteCreate) {
    opened = opens.OpenOnce(where.path, Access::kCreateNew, subject, "");
    if (opened.file) {
      made = true;
    } else if (opened.refusal != Refusal::kExists) {  // it appeared meanwhile: opened below
      throw fail(opened.error);
    }
  }
  if (!opened.file && (mode == OpenMode::kRead || mode == OpenMode::kReadIfExists)) {
    opened = opens.OpenOnce(where.path, Access::kRead, subject, kOpenedForReading);
    // Only kMissing gives null; a refusal of another kind still throws, even for kReadIfExists.
    if (!opened.file && opened.refusal == Refusal::kMissing && mode == OpenMode::kReadIfExists) {
      return nullptr;
    }
  } else if (!opened.file) {
    opened = opens.OpenOnce(where.path, Access::kReadWrite, subject, "");
    if (!opened.file && opened.refusal == Refusal::kWritingRefused) {
      // The refusal's text goes into the read-only reason before `opened` is overwritten. If
      // reading is refused too, the failure below gives the second error.
      opened =
          opens.OpenOnce(where.path, Access::kRead, subject, WritingRefusedAtOpen(opened.error));
    }
  }
  if (!opened.file) throw fail(opened.error);
  auto file = Adopted(opens, std::move(opened.file), subject, "open");
  if (created != nullptr) *created = made;
  return file;
}

std::unique_ptr<File> OpenHostFileByPolicy(HostOpens& opens, std::string_view host_path,
                                           HostOpenMode mode, std::string_view subject) {
  const std::string path(host_path);
  const bool create = mode == HostOpenMode::kCreateNew;
  const char* operation = create ? "create" : "open";
  HostOpens::Opened opened = opens.OpenOnce(path, create ? Access::kCreateNew : Access::kRead,
                                            subject, create ? "" : kOpenedForReading);
  if (!opened.file) throw Failure::Cannot(subject, operation, path, opened.error);
  return Adopted(opens, std::move(opened.file), subject, operation);
}

void RefuseControlBytes(std::string_view path, std::string_view shown, std::string_view subject,
                        std::string_view verb) {
  for (char c : path) {
    // Where char is signed, byte 0x82 is -126 and would pass for a control character without this
    // cast.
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
