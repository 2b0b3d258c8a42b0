// How a file is opened, the same on every host and in the in-memory file
// system of the tests: which opens are tried in which order (a file created
// when it is missing, reading only where writing is refused), the check
// that what was opened is a regular file, and the failure texts. Each file
// system supplies only its single open and the path it names.

#ifndef TAMRIX_PLATFORM_OPEN_POLICY_H_
#define TAMRIX_PLATFORM_OPEN_POLICY_H_

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace tamrix {

// Why an open file takes no writes: it was opened for reading.
inline constexpr char kOpenedForReading[] = "opened for reading only";

// Why an open file takes no writes: the host refused writing at the open
// (`system_text`), and it was opened for reading instead.
std::string WritingRefusedAtOpen(std::string_view system_text);

// Why DeleteIfEmpty deleted nothing.
inline constexpr char kNameTakenAfterCheck[] =
    "another file took its name after it was found empty; nothing was deleted";
inline constexpr char kWrittenAfterCheck[] =
    "it was written to after it was found empty; nothing was deleted";

// What one open of a file system did: the file opened, or why nothing was.
struct Opened {
  enum class Access {
    kRead,       // an existing file, for reading only
    kReadWrite,  // an existing file, for reading and writing
    kCreateNew,  // a new file, created empty; a name already taken is refused
  };

  enum class Refusal {
    kNone,
    kMissing,         // no file of the name, in a directory that exists
    kExists,          // kCreateNew: the name is taken
    kWritingRefused,  // kReadWrite: the system allows no writing (read-only
                      // file, medium or permissions)
    kUnusable,        // opened, but not a regular file, or not made ready
    kOther,
  };

  std::unique_ptr<File> file;  // null when refused
  Refusal refusal = Refusal::kNone;
  std::string error;  // the system's text for the refusal
};

// A path of the host for OpenByPolicy.
struct PolicyPath {
  std::string path;     // the host path opened
  bool exists = false;  // an entry stands under it
  std::string shown;    // the path as a failure of the open names it
};

// FileSystem::Open by the single opens of the file system:
// open_once(host_path, access, subject, read_only_why) opens `host_path`
// once, retried only where the system was interrupted; the file carries
// `read_only_why` (see File) and names `subject`. What was opened must be a
// regular file (its identity is taken then), and its reads and writes wait
// for the disk; else it is closed again, kUnusable, and `error` says why
// ("not a regular file but a FIFO").
template <typename OpenOnce>
std::unique_ptr<File> OpenByPolicy(const OpenOnce& open_once, const PolicyPath& where,
                                   OpenMode mode, std::string_view subject, bool* created) {
  using Access = Opened::Access;
  using Refusal = Opened::Refusal;
  if (created != nullptr) *created = false;
  // A file that was opened is named by the path it was opened under.
  auto fail = [&](const Opened& refused) {
    return Failure::Cannot(subject, "open",
                           refused.refusal == Refusal::kUnusable ? where.path : where.shown,
                           refused.error);
  };
  Opened opened;
  bool made = false;
  if (!where.exists && mode == OpenMode::kReadWriteCreate) {
    opened = open_once(where.path, Access::kCreateNew, subject, "");
    if (opened.file) {
      made = true;
    } else if (opened.refusal != Refusal::kExists) {  // it appeared meanwhile: opened below
      throw fail(opened);
    }
  }
  if (!opened.file && (mode == OpenMode::kRead || mode == OpenMode::kReadIfExists)) {
    opened = open_once(where.path, Access::kRead, subject, kOpenedForReading);
    if (!opened.file && opened.refusal == Refusal::kMissing && mode == OpenMode::kReadIfExists) {
      return nullptr;
    }
  } else if (!opened.file) {
    opened = open_once(where.path, Access::kReadWrite, subject, "");
    if (!opened.file && opened.refusal == Refusal::kWritingRefused) {
      opened = open_once(where.path, Access::kRead, subject, WritingRefusedAtOpen(opened.error));
    }
  }
  if (!opened.file) throw fail(opened);
  if (created != nullptr) *created = made;
  return std::move(opened.file);
}

// FileSystem::OpenHostFile by the single opens of `open_once`.
template <typename OpenOnce>
std::unique_ptr<File> OpenHostFileByPolicy(const OpenOnce& open_once, std::string_view host_path,
                                           HostOpenMode mode, std::string_view subject) {
  const std::string path(host_path);
  const bool create = mode == HostOpenMode::kCreateNew;
  Opened opened = open_once(path, create ? Opened::Access::kCreateNew : Opened::Access::kRead,
                            subject, create ? "" : kOpenedForReading);
  if (!opened.file) throw Failure::Cannot(subject, create ? "create" : "open", path, opened.error);
  return std::move(opened.file);
}

// Refuses a path holding a byte 0-31, which names no file: Failure
// "<subject>: cannot <verb> <shown>: the name holds a control character
// (code N)", the bytes of `shown` below 32 as \xNN.
void RefuseControlBytes(std::string_view path, std::string_view shown, std::string_view subject,
                        std::string_view verb);

// A path as the failure of an open names it when nothing stands under it:
// the file name (after the last "\", "/" or ":") in upper case, as DOS
// spells it; the directories as given.
std::string UpperFileName(std::string_view path);

// A DOS path taken apart, as every host maps it. A path that begins with a
// drive letter "X:" (either case) is on that drive, whose host folder
// TAMRIX_DRIVE_X names; the rest is taken from the drive's root ("C:BBS" is
// "C:\BBS"), and ".." goes back one name, as DOS takes it, but at the root
// stays there: the path never leaves the folder. Elsewhere ".." is a name.
struct DosNames {
  std::string variable;                 // "TAMRIX_DRIVE_C"; empty without a drive
  std::string folder;                   // its value; empty where it is unset
  std::vector<std::string_view> names;  // between "\" and "/", empty ones left out
};
DosNames SplitDosPath(std::string_view dos_path, const Environment& env);

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_OPEN_POLICY_H_
