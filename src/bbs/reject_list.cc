#include "bbs/reject_list.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "base/ascii_case.h"

namespace tamrix {

namespace {

constexpr std::uint8_t kNul = 0;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kCtrlZ = 26;

constexpr std::size_t kKeptLength = RejectList::kLongestWord + 1;

// What the bytes after the line that filled the list hold, as far as they
// go: another line that would have been used, none, or not known yet.
enum class MoreLines { kYes, kNo, kUnknown };

// Splits the bytes of BADKEYS.LST into lines and stores them in the list,
// fed in pieces of any size. `done` is set once nothing more may be read:
// at a Ctrl-Z, or when the list is full.
struct LineReader {
  RejectList* list;
  bool done = false;
  bool line_open = false;     // a line has begun and not yet ended
  std::uint8_t line_end = 0;  // the CR or LF that ended the last line, while
                              // the other one may still follow as its pair
  bool skip = false;          // the open line holds "?" or "*"
  std::string line;           // its first kKeptLength bytes, upper-cased
  std::uint8_t last = 0;      // its last byte so far
  std::size_t line_number = 0;
  // Once the list is full: whether the bytes read after its last line hold
  // another line.
  MoreLines after_full = MoreLines::kNo;
  bool last_piece = true;  // the bytes fed are the last of the file
};

void StartReader(LineReader& reader, RejectList& list) {
  list.Clear();
  list.lf_line_ends = false;
  list.lines_left_unread = false;
  list.flawed_lines = list.first_flawed_line = 0;
  reader.list = &list;
  reader.line.reserve(kKeptLength);
}

void StoreLine(LineReader& reader) {
  reader.line_open = false;
  if (reader.skip) return;
  RejectList& list = *reader.list;
  const std::string_view line = reader.line;
  const bool marked =
      reader.line_number == 1 && (line.starts_with("\xEF\xBB\xBF") ||
                                  line.starts_with("\xFF\xFE") || line.starts_with("\xFE\xFF"));
  if (marked || reader.last == ' ' || reader.last == '\t') {
    if (list.flawed_lines++ == 0) list.first_flawed_line = reader.line_number;
  }
  list.Add(reader.line);
  // The limit is tested before every line: with the list full, no further
  // byte is read.
  if (list.Count() == RejectList::kCapacity) reader.done = true;
}

void TakeIntoLine(LineReader& reader, std::uint8_t c) {
  if (c == '?' || c == '*') reader.skip = true;
  reader.last = c;
  if (reader.line.size() < kKeptLength) {
    reader.line.push_back(AsciiUpper(static_cast<char>(c)));
  }
}

// Whether `c` is the second byte of a two-byte line end (CR LF or LF CR)
// after the byte `first` that ended a line.
constexpr bool PairsWith(std::uint8_t first, std::uint8_t c) {
  return (first == kCarriageReturn && c == kLineFeed) ||
         (first == kLineFeed && c == kCarriageReturn);
}

// Whether lines follow in `rest`, the bytes after the line that filled the
// list, which `line_end` ended.
MoreLines LinesAfterFull(std::uint8_t line_end, std::string_view rest, bool file_ends) {
  bool open = false;
  bool skip = false;
  for (char ch : rest) {
    const auto c = static_cast<std::uint8_t>(ch);
    if (c == kNul) continue;
    if (line_end != 0 && PairsWith(std::exchange(line_end, 0), c)) continue;
    if (!open && c == kCtrlZ) return MoreLines::kNo;
    if (c == kCarriageReturn || c == kLineFeed || c == kCtrlZ) {
      if (!skip) return MoreLines::kYes;
      if (c == kCtrlZ) return MoreLines::kNo;
      open = false;
      skip = false;
      line_end = c;
      continue;
    }
    open = true;
    if (c == '?' || c == '*') skip = true;
  }
  // A last line without a line end would have been used too.
  if (file_ends) return open && !skip ? MoreLines::kYes : MoreLines::kNo;
  return MoreLines::kUnknown;
}

void Feed(LineReader& reader, std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    if (reader.done) return;
    const auto c = static_cast<std::uint8_t>(bytes[at]);
    if (c == kNul) continue;  // dropped wherever it stands
    if (reader.line_end != 0 && PairsWith(std::exchange(reader.line_end, 0), c)) continue;
    if (!reader.line_open) {
      // The file is at its end when the next byte is a Ctrl-Z.
      if (c == kCtrlZ) {
        reader.done = true;
        return;
      }
      reader.line_open = true;
      reader.skip = false;
      reader.line.clear();
      reader.last = 0;
      ++reader.line_number;
    }
    if (c == kCtrlZ) {
      StoreLine(reader);
      reader.done = true;
      return;
    }
    if (c == kCarriageReturn || c == kLineFeed) {
      if (c == kLineFeed) reader.list->lf_line_ends = true;
      StoreLine(reader);
      reader.line_end = c;
      if (reader.done) {
        reader.after_full =
            LinesAfterFull(reader.line_end, bytes.substr(at + 1), reader.last_piece);
        return;
      }
      continue;
    }
    TakeIntoLine(reader, c);
  }
}

// The input has ended: a last line without a line end is stored.
void FinishReading(LineReader& reader) {
  if (reader.after_full == MoreLines::kYes) reader.list->lines_left_unread = true;
  if (!reader.done && reader.line_open) StoreLine(reader);
  reader.done = true;
}

}  // namespace

void ParseRejectList(std::string_view bytes, RejectList& list) {
  LineReader reader;
  StartReader(reader, list);
  Feed(reader, bytes);
  FinishReading(reader);
}

int LoadRejectList(FileSystem& files, const std::string& home_dir, RejectList& list,
                   const Signals& signals) {
  std::unique_ptr<File> file =
      files.Open(home_dir + kRejectListName, OpenMode::kRead, kRejectListName);
  LineReader reader;
  StartReader(reader, list);
  char chunk[kRejectListReadSize];
  std::uint64_t offset = 0;
  while (!reader.done) {
    std::size_t got = file->ReadAt(offset, chunk, sizeof chunk);
    reader.last_piece = got < sizeof chunk;
    Feed(reader, std::string_view(chunk, got));
    offset += got;
    if (reader.last_piece) break;  // the file ends here
    // A request to end the run is taken between two reads: the run ends
    // before the pass, so the incomplete list is never used.
    if (int signal = signals.Pending(); signal != 0 && !reader.done) {
      file->Close();
      return signal;
    }
  }
  // The list filled up at the end of a piece: the bytes not read tell
  // that more follows, without reading them.
  if (reader.after_full == MoreLines::kUnknown && file->Length() > offset) {
    reader.after_full = MoreLines::kYes;
  }
  FinishReading(reader);
  file->Close();
  return 0;
}

}  // namespace tamrix
