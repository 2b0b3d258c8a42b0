#include "platform/dos_path.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/error_line.h"
#include "run/failure.h"

namespace tamrix {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

// The component with its bytes 128-255 as code page 437 characters in UTF-8.
// 255 is the no-break space (drawn as a blank on the screen).
std::string Utf8Form(std::string_view component) {
  std::string out;
  for (char c : component) {
    auto code = static_cast<std::uint8_t>(c);
    if (code < 128) {
      out += c;
    } else if (code == 255) {
      out += "\xC2\xA0";
    } else {
      out += Cp437Glyph(code);
    }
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

enum class Presence { kPresent, kAbsent, kUnknown };

Presence Look(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return Presence::kPresent;
  return errno == ENOENT ? Presence::kAbsent : Presence::kUnknown;
}

// The names in `dir` equal to one of `forms` when case is ignored.
std::vector<std::string> CaseInsensitiveMatches(const std::string& dir,
                                                const std::vector<std::string>& forms) {
  std::vector<std::string> matches;
  DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) return matches;
  while (const dirent* entry = ::readdir(d)) {
    std::string_view name = entry->d_name;
    for (const std::string& form : forms) {
      if (EqualIgnoringAsciiCase(name, form)) {
        matches.emplace_back(name);
        break;
      }
    }
  }
  ::closedir(d);
  std::sort(matches.begin(), matches.end());
  return matches;
}


}  // namespace

HostPath ResolveDosPath(std::string_view dos_path, const Environment& env, std::string_view subject,
                        std::string_view verb) {
  auto failure = [&](const std::string& what) {
    return Failure(std::string(subject) + ": cannot " + std::string(verb) + " " +
                   PathForMessage(dos_path) + ": " + what);
  };
  for (char c : dos_path) {
    auto code = static_cast<std::uint8_t>(c);
    if (code < 32) {
      throw failure("the name holds a control character (code " + std::to_string(code) + ")");
    }
  }

  std::string_view rest = dos_path;
  std::string path;
  if (rest.size() >= 2 && IsAsciiLetter(rest[0]) && rest[1] == ':') {
    const std::string drive(1, UpperAscii(rest[0]));
    const std::string variable = "TAMRIX_DRIVE_" + drive;
    path = env.Get(variable);
    if (path.empty()) {
      throw failure("drive " + drive + ": is not mapped; set " + variable +
                    " to its host directory");
    }
    rest.remove_prefix(2);
  } else if (rest.size() >= 3 && rest[0] == '\\' && rest[1] == '\\' && !IsSeparator(rest[2])) {
    throw failure("a network (UNC) path names no host file");
  } else if (!rest.empty() && IsSeparator(rest[0])) {
    path = "/";
  }

  bool searching = true;
  bool any_component = false;
  while (!rest.empty()) {
    auto end = std::find_if(rest.begin(), rest.end(), IsSeparator);
    std::string_view component = rest.substr(0, static_cast<std::size_t>(end - rest.begin()));
    rest.remove_prefix(component.size());
    if (!rest.empty()) rest.remove_prefix(1);
    if (component.empty()) continue;
    any_component = true;
    if (!searching) {
      path = Join(path, component);
      continue;
    }

    std::vector<std::string> forms = {std::string(component)};
    std::string utf8 = Utf8Form(component);
    if (utf8 != forms[0]) forms.push_back(std::move(utf8));

    std::optional<std::string> found;
    bool unknown = false;
    for (const std::string& form : forms) {
      Presence presence = Look(Join(path, form));
      if (presence == Presence::kPresent) {
        found = form;
        break;
      }
      if (presence == Presence::kUnknown) unknown = true;
    }
    if (!found && !unknown) {
      std::vector<std::string> matches = CaseInsensitiveMatches(path, forms);
      if (matches.size() >= 2) {
        throw failure(Join(path, matches[0]) + " and " + Join(path, matches[1]) + " both match " +
                      std::string(component) + " and neither exactly");
      }
      if (matches.size() == 1) found = matches[0];
    }
    if (found) {
      path = Join(path, *found);
    } else {
      // Not there, or not searchable: the open reports why.
      path = Join(path, component);
      searching = false;
    }
  }

  HostPath result;
  if (path.empty()) path.push_back('.');
  result.exists = any_component ? searching : Look(path) == Presence::kPresent;
  result.path = std::move(path);
  return result;
}

}  // namespace tamrix
