// The reject-list reader: any bytes as BADKEYS.LST. The list equals the one
// an independent reading of the line rules gives (a line ends at CR LF, LF
// CR, a lone CR or a lone LF; NUL is dropped, Ctrl-Z ends the file, lines
// holding "?" or "*" are skipped, at most 500 lines, upper-cased a-z), and
// so does the notice of lines ended by LF alone or by LF CR; the file read
// in pieces gives the same list as the bytes parsed whole; the lookup agrees
// with a scan of the entries.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bbs/reject_list.h"
#include "fuzz_check.h"
#include "support/memory_file_system.h"
#include "support/test_signals.h"

namespace tamrix {
namespace {

struct Reading {
  std::vector<std::string> entries;
  bool lf_line_ends = false;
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
    while (i < bytes.size()) {
      const char c = bytes[i++];
      if (c == '\r' || c == '\n') {
        if (c == '\n') reading.lf_line_ends = true;
        const char pair = c == '\r' ? '\n' : '\r';
        if (i < bytes.size() && bytes[i] == pair) ++i;
        break;
      }
      line += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
    if (line.find_first_of("?*") == std::string::npos) reading.entries.push_back(line);
  }
  return reading;
}

bool Scan(const RejectList& list, const std::string& word) {
  for (int i = 0; i < list.Count(); ++i) {
    if (list.Entry(i) == word) return word.size() <= RejectList::kLongestWord;
  }
  return false;
}

void Check(const std::string& bytes) {
  auto list = std::make_unique<RejectList>();
  ParseRejectList(bytes, *list);
  const Reading expected = ReadLines(bytes);
  Require(list->Count() == static_cast<int>(expected.entries.size()), "the number of entries");
  Require(list->lf_line_ends == expected.lf_line_ends, "the notice of LF line ends");
  for (int i = 0; i < list->Count(); ++i) {
    const std::string& entry = list->Entry(i);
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
  for (int i = 0; i < list->Count() && i < 64; ++i) {
    std::string word = list->Entry(i);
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
  const TestSignals no_signal;
  Require(LoadRejectList(files, "C:\\WC\\", *loaded, no_signal) == 0, "stopped with no signal");
  Require(files.OpenFiles() == 0, "the reject list was left open");
  Require(loaded->Count() == list->Count(), "read in pieces: the number of entries");
  Require(loaded->lf_line_ends == list->lf_line_ends, "read in pieces: the notice");
  for (int i = 0; i < list->Count(); ++i) {
    Require(loaded->Entry(i) == list->Entry(i), "read in pieces: an entry differs");
  }
}

}  // namespace
}  // namespace tamrix

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tamrix::Check(std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
