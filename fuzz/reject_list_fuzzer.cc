// The reject-list reader: any bytes as BADKEYS.LST. The list equals the one
// an independent reading of the line rules gives (CR ends a line, a LF right
// after it belongs to the line end, a lone LF and a CR right after it are
// ordinary, NUL is dropped, Ctrl-Z ends the file, lines holding "?" or "*"
// are skipped, at most 500 lines, upper-cased a-z); the file read in pieces
// gives the same list as the bytes parsed whole; the lookup agrees with a
// scan of the entries.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bbs/reject_list.h"
#include "fuzz_check.h"
#include "support/memory_file_system.h"

namespace tamrix {
namespace {

struct Reading {
  std::vector<std::string> entries;
  bool lone_line_feed = false;
};

Reading ReadLines(const std::string& file) {
  std::string bytes;
  for (char c : file) {
    if (c == 26) break;
    if (c != 0) bytes += c;
  }
  Reading reading;
  std::size_t i = 0;
  while (i < bytes.size() && reading.entries.size() < RejectList::kCapacity) {
    std::string line;
    bool after_lone_lf = false;
    while (i < bytes.size()) {
      const char c = bytes[i++];
      if (c == '\r' && !after_lone_lf) {
        if (i < bytes.size() && bytes[i] == '\n') ++i;
        break;
      }
      if (c == '\n') reading.lone_line_feed = true;
      after_lone_lf = c == '\n';
      line += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (line.find_first_of("?*") == std::string::npos) reading.entries.push_back(line);
  }
  return reading;
}

bool Scan(const RejectList& list, const std::string& word) {
  for (int i = 0; i < list.count; ++i) {
    if (list.entries[i] == word) return word.size() <= RejectList::kLongestWord;
  }
  return false;
}

void Check(const std::string& bytes) {
  auto list = std::make_unique<RejectList>();
  ParseRejectList(bytes, *list);
  const Reading expected = ReadLines(bytes);
  Require(list->count == static_cast<int>(expected.entries.size()), "the number of entries");
  Require(list->lone_line_feed == expected.lone_line_feed, "the lone line feed notice");
  for (int i = 0; i < list->count; ++i) {
    const std::string& entry = list->entries[i];
    const std::string& line = expected.entries[i];
    if (line.size() <= RejectList::kLongestWord) {
      Require(entry == line, "an entry differs from its line");
      Require(list->Contains(entry), "an entry is not found");
    } else {
      Require(entry.size() > RejectList::kLongestWord && line.starts_with(entry),
              "a long entry is not kept as its start");
      Require(!list->Contains(entry), "an entry longer than any word is found");
    }
  }
  // Words near the entries: each with a byte changed, cut short, lengthened.
  for (int i = 0; i < list->count && i < 64; ++i) {
    std::string word = list->entries[i];
    std::vector<std::string> probes = {word + "X", word.substr(0, word.size() / 2)};
    if (!word.empty()) {
      word.back() = static_cast<char>(word.back() ^ 1);
      probes.push_back(word);
    }
    for (const std::string& probe : probes) {
      Require(list->Contains(probe) == Scan(*list, probe), "the lookup disagrees with a scan");
    }
  }

  // The same file read from a file system, in the reader's pieces.
  MemoryFileSystem files;
  files.Put("C:\\WC\\BADKEYS.LST", bytes);
  auto loaded = std::make_unique<RejectList>();
  LoadRejectList(files, "C:\\WC\\", *loaded);
  Require(files.open_files() == 0, "the reject list was left open");
  Require(loaded->count == list->count, "read in pieces: the number of entries");
  Require(loaded->lone_line_feed == list->lone_line_feed, "read in pieces: the notice");
  for (int i = 0; i < list->count; ++i) {
    Require(loaded->entries[i] == list->entries[i], "read in pieces: an entry differs");
  }
}

}  // namespace
}  // namespace tamrix

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tamrix::Check(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
