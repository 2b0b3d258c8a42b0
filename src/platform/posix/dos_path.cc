#include "platform/posix/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/ascii_case.h"
#include "base/failure.h"
#include "platform/error_line.h"
#include "platform/open_policy.h"
#include "platform/posix/calls.h"
#include "platform/posix/files.h"
#include "terminal/cp437.h"
#include "terminal/utf8.h"

namespace tamrix {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The component with its bytes 128-255 as code page 437 characters in UTF-8.
// 255 is the no-break space (drawn as a blank on the screen).
std::string Utf8Form(std::string_view component) {
  std::string out;
  for (char c : component) {
    auto code = static_cast<std::uint8_t>(c);
    char bytes[4];
    out.append(bytes, static_cast<std::size_t>(EncodeUtf8(Cp437NameCharacter(code), bytes)));
  }
  return out;
}

std::string Join(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  std::string out = dir;
  if (out.back() != '/') out += '/';
  out += name;
  return out;
}

// An entry stands under `path` (a symbolic link, dangling or not, too).
bool Exists(const std::string& path) {
  struct stat st;
  return posix_calls.lstat(path.c_str(), &st) == 0;
}

struct Listing {
  std::vector<std::string> matches;  // sorted
  int error = 0;                     // the errno of a listing that failed
};

// The names in `dir` equal to one of `forms` when case is ignored. A
// directory that is not there (or is no directory) holds none; any other
// error, at the start or part way through, leaves the listing undone.
Listing CaseInsensitiveMatches(const std::string& dir, const std::vector<std::string>& forms) {
  Listing listing;
  DIR* d = posix_calls.opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) {
    if (errno != ENOENT && errno != ENOTDIR) listing.error = errno;
    return listing;
  }
  for (;;) {
    errno = 0;
    const dirent* entry = posix_calls.readdir(d);
    if (entry == nullptr) {
      listing.error = errno;  // 0 at the end
      break;
    }
    std::string_view name = entry->d_name;
    for (const std::string& form : forms) {
      if (std::ranges::equal(name, form, {}, AsciiUpper, AsciiUpper)) {
        listing.matches.emplace_back(name);
        break;
      }
    }
  }
  posix_calls.closedir(d);
  std::sort(listing.matches.begin(), listing.matches.end());
  return listing;
}

// "a", "a and b", "a, b and c": the matches as host paths.
std::string HostNames(const std::string& dir, const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += Join(dir, names[i]);
  }
  return out;
}

}  // namespace

PolicyPath ResolveDosPath(std::string_view dos_path, const Environment& env,
                          std::string_view subject, std::string_view verb, LastComponent last) {
  const DosNames split = SplitDosPath(dos_path, env);
  const bool on_drive = !split.variable.empty();
  const bool network = !on_drive && dos_path.starts_with("\\\\");
  // A path with a drive letter or a network path is named as the DOS
  // system spells it; any other is a host path, named with the host's
  // separators throughout.
  std::string named(dos_path);
  if (!on_drive && !network) std::replace(named.begin(), named.end(), '\\', '/');
  auto failure = [&](const std::string& what) {
    return Failure::Cannot(subject, verb, PathForMessage(named), what);
  };
  RefuseControlBytes(dos_path, named, subject, verb);
  if (on_drive && split.folder.empty()) {
    throw failure("drive " + std::string(1, split.variable.back()) + ": is not mapped; set " +
                  split.variable + " to its host directory");
  }
  if (network && dos_path.size() >= 3 && !IsSeparator(dos_path[2])) {
    throw failure("a network (UNC) path names no host file");
  }
  std::string path = split.folder;
  if (!on_drive && !dos_path.empty() && IsSeparator(dos_path[0])) path = "/";

  std::string shown = path;
  bool searching = true;
  for (std::size_t i = 0; i < split.names.size(); ++i) {
    const std::string_view component = split.names[i];
    const bool file = last == LastComponent::kFile && i + 1 == split.names.size();
    // A file name that is not there in any spelling is the program's own
    // (MakeWild.dat): messages give it as DOS spells it, in upper case.
    // Directories keep the spelling the path gave them.
    const std::string missing_form = file ? UpperFileName(component) : std::string(component);
    if (!searching) {
      path = Join(path, component);
      shown = Join(shown, missing_form);
      continue;
    }

    std::vector<std::string> forms = {std::string(component)};
    std::string utf8 = Utf8Form(component);
    if (utf8 != forms[0]) forms.push_back(std::move(utf8));

    std::optional<std::string> found;
    for (const std::string& form : forms) {
      if (Exists(Join(path, form))) {
        found = form;
        break;
      }
    }
    // A directory found as spelled is taken; a file is looked up all the
    // same, for a second name that differs from it only in case.
    if (!found || file) {
      const Listing listing = CaseInsensitiveMatches(path, forms);
      if (listing.error != 0) {
        // Only a file found as spelled is taken without the listing.
        if (!found) {
          throw failure("cannot list " + (path.empty() ? std::string(".") : path) + " to find " +
                        std::string(component) + ": " + std::strerror(listing.error));
        }
      } else if (listing.matches.size() >= 2 && file) {
        std::vector<FileIdentity> twins;
        for (const std::string& match : listing.matches) {
          struct stat st;
          if (posix_calls.stat(Join(path, match).c_str(), &st) == 0) {
            twins.push_back(IdentityOf(st));
          }
        }
        throw NameTwinsFailure(
            failure(HostNames(path, listing.matches) +
                    " differ only in case; DOS holds one file by that name, so one of them was "
                    "made by mistake")
                .what(),
            std::move(twins));
      } else if (listing.matches.size() >= 2 && !found) {
        throw failure(Join(path, listing.matches[0]) + " and " + Join(path, listing.matches[1]) +
                      " both match " + std::string(component) + " and neither exactly");
      } else if (listing.matches.size() == 1 && !found) {
        found = listing.matches[0];
      }
    }
    if (found) {
      path = Join(path, *found);
      shown = Join(shown, *found);
    } else {
      // Not there, or not searchable: the open reports why.
      path = Join(path, component);
      shown = Join(shown, missing_form);
      searching = false;
    }
  }

  if (path.empty()) path = ".";
  if (shown.empty()) shown = ".";
  const bool exists = split.names.empty() ? Exists(path) : searching;
  return {std::move(path), exists, std::move(shown)};
}

}  // namespace tamrix
