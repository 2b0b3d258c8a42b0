#include "run/change_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace tamrix {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The value of each hexadecimal digit (either case); 0xFF for any other
// byte.
constexpr std::array<std::uint8_t, 256> kHexValues = [] {
  std::array<std::uint8_t, 256> values{};
  values.fill(0xFF);
  for (int i = 0; i < 16; ++i) {
    values[static_cast<unsigned char>(kHexDigits[i])] = static_cast<std::uint8_t>(i);
    values[static_cast<unsigned char>("0123456789ABCDEF"[i])] = static_cast<std::uint8_t>(i);
  }
  return values;
}();

bool IsHexDigit(char c) { return kHexValues[static_cast<unsigned char>(c)] < 16; }

// The record number of a row: decimal digits only, from 1, with no more
// digits than a 64-bit number holds.
constexpr std::size_t kMaxRecordDigits = 18;

bool ParseRecordNumber(std::string_view text, std::uint64_t& n) {
  if (text.empty() || text.size() > kMaxRecordDigits) return false;
  n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n > 0;
}

// Field i of the header row, the first with a byte-order mark passed over.
bool IsHeaderField(std::size_t i, std::string_view text) {
  if (i == 0 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  return text == kChangeListColumns[i];
}

// Whether `text` can begin field i of a data row (or of the header): some
// text may follow that makes it sound.
bool BeginsField(std::size_t i, std::string_view text, bool header) {
  if (header) {
    if (i == 0 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    return kChangeListColumns[i].substr(0, text.size()) == text;
  }
  const auto digits = [&](bool hex) {
    return std::all_of(text.begin(), text.end(),
                       [&](char c) { return hex ? IsHexDigit(c) : c >= '0' && c <= '9'; });
  };
  if (i == 0) return text.size() <= kMaxRecordDigits && digits(false);
  if (i == 5 || i == 6) return text.size() <= kSlotsHexDigits && digits(true);
  return true;
}

// Whether the fields of a row that has no line end, the last as far as it
// went, are the beginning of a sound row (of the header, when `header`).
bool BeginsSoundRow(const std::vector<std::string_view>& fields, bool header) {
  if (fields.empty() || fields.size() > kChangeListColumns.size()) return false;
  const std::size_t last = fields.size() - 1;
  for (std::size_t i = 0; i < last; ++i) {
    std::uint64_t n = 0;
    KeySlots slots;
    const bool sound = header             ? IsHeaderField(i, fields[i])
                       : i == 0           ? ParseRecordNumber(fields[i], n)
                       : i == 5 || i == 6 ? ParseSlotsHex(fields[i], slots)
                                          : true;
    if (!sound) return false;
  }
  return BeginsField(last, fields[last], header);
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

// The keys column of a record: the text fields of its six key slots, empty
// ones left out, separated by single spaces, as list text.
std::string KeysText(const FileRecord& record) {
  std::string text;
  for (int slot = 1; slot <= kKeyCount; ++slot) {
    const std::string_view key = ReadTextField(record, KeySlotPosition(slot));
    if (key.empty()) continue;
    if (!text.empty()) text += ' ';
    AppendCp437Text(key, text);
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

// Why a name cell is not the list's own text, or null when it is: UTF-8
// whose every character is a code page 437 glyph, as ListText writes it.
const char* NameFault(std::string_view name) {
  while (!name.empty()) {
    if (name[0] >= ' ' && name[0] <= '~') {
      name.remove_prefix(1);
      continue;
    }
    const Utf8Char c = DecodeUtf8(name);
    if (c.status != Utf8Char::Status::kValid)
      return "name not UTF-8 (list saved in another encoding?)";
    if (Cp437FromCodePoint(c.code_point) < 0) {
      return "name not in code page 437 (list saved in another encoding?)";
    }
    name.remove_prefix(static_cast<std::size_t>(c.length));
  }
  return nullptr;
}

}  // namespace

std::string ListText(std::string_view bytes) {
  std::string text;
  AppendCp437Text(bytes, text);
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
  unsigned bad = 0;  // 0xF0 bits: a byte that is no digit
  for (std::size_t i = 0; i < parsed.size(); ++i) {
    const unsigned high = kHexValues[static_cast<unsigned char>(text[2 * i])];
    const unsigned low = kHexValues[static_cast<unsigned char>(text[2 * i + 1])];
    bad |= high | low;
    parsed[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  if (bad > 0x0F) return false;
  slots = parsed;
  return true;
}

void AppendChangeRow(std::uint64_t n, const FileRecord& as_read, const KeySlots& new_slots,
                     std::string& text) {
  // A text field may run on into the key slots, or a key past them: the
  // renewed fields are read with the new slots in place.
  FileRecord renewed = as_read;
  std::memcpy(SlotsIn(renewed), new_slots.data(), new_slots.size());
  const std::string number = std::to_string(n);
  const std::string name = ListText(ReadTextField(renewed, kFileNamePosition));
  // The restore reads the name; the description and the keys are for the
  // reader alone.
  const std::string description =
      SpreadsheetText(ListText(ReadTextField(renewed, kDescriptionPosition)));
  const std::string old_keys = SpreadsheetText(KeysText(as_read));
  const std::string new_keys = SpreadsheetText(KeysText(renewed));
  const std::string old_hex = SlotsHex(KeySlotsOf(as_read));
  const std::string new_hex = SlotsHex(new_slots);
  AppendCsvRow({number, name, description, old_keys, new_keys, old_hex, new_hex}, text);
}

ChangeListWriter::ChangeListWriter(std::unique_ptr<File> file) : file_(std::move(file)) {}

void ChangeListWriter::WriteHeader() {
  text_ = HeaderText() + "\r\n";
  file_->WriteAt(length_, text_.data(), text_.size());
  length_ += text_.size();
}

void ChangeListWriter::WriteRow(std::uint64_t n, const FileRecord& as_read,
                                const KeySlots& new_slots) {
  text_.clear();
  AppendChangeRow(n, as_read, new_slots, text_);
  file_->WriteAt(length_, text_.data(), text_.size());
  length_ += text_.size();
}

void ChangeListWriter::Close() {
  if (closed_) return;
  closed_ = true;
  // A list that was written goes to the disk before the run reports.
  if (length_ > 0) file_->Flush();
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

std::unique_ptr<File> ChangeListGuard::Open(std::string_view dos_path, OpenMode mode,
                                            std::string_view subject, bool* created) {
  return Checked(files_.Open(dos_path, mode, subject, created), subject);
}

std::unique_ptr<File> ChangeListGuard::OpenHostFile(std::string_view host_path, HostOpenMode mode,
                                                    std::string_view subject) {
  return Checked(files_.OpenHostFile(host_path, mode, subject), subject);
}

void ChangeListGuard::DeleteIfEmpty(const File& opened, std::string_view subject) {
  files_.DeleteIfEmpty(opened, subject);
}

std::unique_ptr<File> ChangeListGuard::Checked(std::unique_ptr<File> file,
                                               std::string_view subject) const {
  if (file && file->Identity() == list_.Identity()) {
    throw Failure(std::string(subject) + ": " + file->HostPath() + " is the change list " +
                  list_.HostPath() + " of this run, not the BBS's file; nothing was changed");
  }
  return file;
}

ChangeListReader::ChangeListReader(File& file, std::uint64_t length)
    : file_(file), length_(length), csv_([this](char* buffer, std::size_t size) {
        const std::uint64_t left = length_ - std::min(offset_, length_);
        const auto asked = static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
        const std::size_t got = asked == 0 ? 0 : file_.ReadAt(offset_, buffer, asked);
        offset_ += got;
        return got;
      }) {}

bool ChangeListReader::Next(ChangeListRow& row, std::string& error) {
  if (!csv_.Next(raw_)) return false;
  row.line = raw_.line;
  row.incomplete = false;
  const bool header = !header_read_;
  header_read_ = true;
  error = Check(header, row);
  if (error.empty()) return header ? Next(row, error) : true;
  // A row cut short is the last: the text ended inside it.
  const bool cut_short =
      !raw_.terminated && !raw_.line_end_quoted && (raw_.error.empty() || raw_.open_quote);
  if (cut_short && BeginsSoundRow(raw_.fields, header)) {
    error.clear();
    row.incomplete = true;
  }
  return true;
}

std::string ChangeListReader::Check(bool header, ChangeListRow& row) const {
  if (!raw_.error.empty()) return raw_.error;
  const std::vector<std::string_view>& fields = raw_.fields;
  if (header) {
    bool sound = fields.size() == kChangeListColumns.size();
    for (std::size_t i = 0; sound && i < fields.size(); ++i) {
      sound = IsHeaderField(i, fields[i]);
    }
    return sound ? "" : "the header is not " + HeaderText();
  }
  if (fields.size() != kChangeListColumns.size()) {
    return std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") + ", not " +
           std::to_string(kChangeListColumns.size());
  }
  if (!ParseRecordNumber(fields[0], row.record)) {
    return "record is not a record number (1 or more, in digits)";
  }
  row.name = fields[1];
  if (const char* fault = NameFault(row.name)) return fault;
  for (auto [index, slots] : {std::pair{5, &row.old_slots}, std::pair{6, &row.new_slots}}) {
    const std::string_view hex = fields[index];
    if (!ParseSlotsHex(hex, *slots)) {
      return std::string(kChangeListColumns[index]) +
             (hex.size() == kSlotsHexDigits
                  ? ": a character that is not a hexadecimal digit"
                  : ": " + std::to_string(hex.size()) + " characters, not " +
                        std::to_string(kSlotsHexDigits) + " hexadecimal digits");
    }
  }
  return "";
}

}  // namespace tamrix
