#include "run/change_list.h"

#include <utility>
#include <vector>

#include "base/failure.h"
#include "platform/cp437.h"

namespace tamrix {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The record number of a row: decimal digits only, from 1, with no more
// digits than a 64-bit number holds.
bool ParseRecordNumber(std::string_view text, std::uint64_t& n) {
  if (text.empty() || text.size() > 18) return false;
  n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n > 0;
}

// A reader's cell as a spreadsheet is to show it: one that begins with
// =, +, - or @ would be taken for a formula, so it gets a leading
// apostrophe, which spreadsheets take for "text" and do not show.
std::string SpreadsheetText(std::string text) {
  if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@')) {
    text.insert(text.begin(), '\'');
  }
  return text;
}

std::string HeaderText() {
  std::string text;
  for (std::size_t i = 0; i < kChangeListColumns.size(); ++i) {
    if (i > 0) text += ',';
    text += kChangeListColumns[i];
  }
  return text;
}

}  // namespace

std::string ListText(std::string_view bytes) {
  std::string text;
  AppendCp437Text(bytes, text);
  return text;
}

std::string KeysText(const FileRecord& record) {
  std::string text;
  for (int slot = 1; slot <= kKeySlots; ++slot) {
    const std::string_view key = ReadTextField(record, KeySlotPosition(slot));
    if (key.empty()) continue;
    if (!text.empty()) text += ' ';
    AppendCp437Text(key, text);
  }
  return text;
}

std::string SlotsHex(const KeySlots& slots) {
  std::string text;
  text.reserve(kSlotsHexDigits);
  for (std::uint8_t byte : slots) {
    text += kHexDigits[byte >> 4];
    text += kHexDigits[byte & 0x0F];
  }
  return text;
}

bool ParseSlotsHex(std::string_view text, KeySlots& slots) {
  if (text.size() != kSlotsHexDigits) return false;
  KeySlots parsed;
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    const int high = HexValue(text[2 * i]);
    const int low = HexValue(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    parsed[i] = static_cast<std::uint8_t>(high * 16 + low);
  }
  slots = parsed;
  return true;
}

void AppendChangeRow(std::uint64_t n, const FileRecord& renewed, const KeySlots& as_read,
                     std::string& text) {
  FileRecord old = renewed;
  PutKeySlots(old, as_read);
  const std::string number = std::to_string(n);
  const std::string name = ListText(ReadTextField(renewed, kFileNamePosition));
  // The restore reads the name; the description and the keys are for the
  // reader alone.
  const std::string description =
      SpreadsheetText(ListText(ReadTextField(renewed, kDescriptionPosition)));
  const std::string old_keys = SpreadsheetText(KeysText(old));
  const std::string new_keys = SpreadsheetText(KeysText(renewed));
  const std::string old_slots = SlotsHex(as_read);
  const std::string new_slots = SlotsHex(KeySlotsOf(renewed));
  AppendCsvRow({number, name, description, old_keys, new_keys, old_slots, new_slots}, text);
}

ChangeListWriter::ChangeListWriter(std::unique_ptr<File> file) : file_(std::move(file)) {}

void ChangeListWriter::WriteHeader() {
  text_ = HeaderText() + "\r\n";
  file_->WriteAt(length_, text_.data(), text_.size());
  length_ += text_.size();
}

void ChangeListWriter::WriteRow(std::uint64_t n, const FileRecord& renewed,
                                const KeySlots& as_read) {
  text_.clear();
  AppendChangeRow(n, renewed, as_read, text_);
  file_->WriteAt(length_, text_.data(), text_.size());
  length_ += text_.size();
}

void ChangeListWriter::Close() {
  if (closed_) return;
  closed_ = true;
  file_->Close();
}

void ChangeListWriter::Remove(FileSystem& files) {
  Close();
  files.DeleteIfEmpty(*file_, kChangeListSubject);
}

std::unique_ptr<ChangeListWriter> CreateChangeList(FileSystem& files, std::string_view host_path,
                                                   std::string& cause) {
  // The one failure met before the run begins: it is told on standard error
  // alone, with no screen drawn.
  try {
    return std::make_unique<ChangeListWriter>(
        files.OpenHostFile(host_path, HostOpenMode::kCreateNew, kChangeListSubject));
  } catch (const Failure& failure) {
    cause = failure.what();
    return nullptr;
  }
}

ChangeListReader::ChangeListReader(File& file)
    : file_(file), csv_([this](char* buffer, std::size_t size) {
        const std::size_t got = file_.ReadAt(offset_, buffer, size);
        offset_ += got;
        return got;
      }) {}

bool ChangeListReader::Next(ChangeListRow& row, std::string& error) {
  error.clear();
  if (!csv_.Next(raw_)) return false;
  row.line = raw_.line;
  row.terminated = raw_.terminated;
  if (!raw_.error.empty()) {
    error = raw_.error;
    if (!header_read_) header_read_ = true;
    return true;
  }
  const std::vector<std::string>& fields = raw_.fields;
  if (!header_read_) {
    header_read_ = true;
    std::string_view first = fields.front();
    if (first.substr(0, 3) == "\xEF\xBB\xBF") first.remove_prefix(3);
    bool header = fields.size() == kChangeListColumns.size() && first == kChangeListColumns[0];
    for (std::size_t i = 1; header && i < fields.size(); ++i) {
      header = fields[i] == kChangeListColumns[i];
    }
    if (!header) {
      error = "the header is not " + HeaderText();
      return true;
    }
    return Next(row, error);
  }
  if (fields.size() != kChangeListColumns.size()) {
    error = std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") + ", not " +
            std::to_string(kChangeListColumns.size());
    return true;
  }
  if (!ParseRecordNumber(fields[0], row.record)) {
    error = "record is not a record number (1 or more, in digits)";
    return true;
  }
  row.name = fields[1];
  for (auto [index, slots] : {std::pair{5, &row.old_slots}, std::pair{6, &row.new_slots}}) {
    const std::string& hex = fields[index];
    if (!ParseSlotsHex(hex, *slots)) {
      error = std::string(kChangeListColumns[index]) +
              (hex.size() == kSlotsHexDigits
                   ? ": a character that is not a hexadecimal digit"
                   : ": " + std::to_string(hex.size()) + " characters, not " +
                         std::to_string(kSlotsHexDigits) + " hexadecimal digits");
      return true;
    }
  }
  return true;
}

}  // namespace tamrix
