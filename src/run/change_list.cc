#include "run/change_list.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "terminal/cp437.h"
#include "terminal/utf8.h"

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

// The two lower-case hexadecimal digits of each byte.
struct HexTable {
  std::array<std::array<char, 2>, 256> digits{};
};

constexpr HexTable MakeHexTable() {
  HexTable table;
  for (int byte = 0; byte < 256; ++byte) {
    table.digits[byte] = {kHexDigits[byte >> 4], kHexDigits[byte & 0x0F]};
  }
  return table;
}

constexpr HexTable kHex = MakeHexTable();

// Text cells are built eight bytes at a time where they can be: a word's
// bytes are tested together.
constexpr std::uint64_t kEachByte = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// Eight bytes as a word whose lowest byte is the first.
std::uint64_t LowFirstWord(const char* bytes) {
  std::uint64_t word = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&word, bytes, sizeof word);
  } else {
    for (int i = 7; i >= 0; --i) word = word << 8 | static_cast<std::uint8_t>(bytes[i]);
  }
  return word;
}

// The high bit of each byte of the word that is not its own glyph in a cell
// without quotes (32-126 but for the comma and the double quote), and of
// none before the first such: a subtraction borrows only at a byte below
// what it takes away, and the bytes above that one may come out marked too.
std::uint64_t NotPlain(std::uint64_t word) {
  return (word | (word - 0x20 * kEachByte) | ((word ^ 0x7F * kEachByte) - kEachByte) |
          ((word ^ ',' * kEachByte) - kEachByte) | ((word ^ '"' * kEachByte) - kEachByte)) &
         kHighBits;
}

// A cell that begins with =, +, - or @ would be taken for a formula by a
// spreadsheet, so it gets a leading apostrophe, which spreadsheets take for
// "text" and do not show.
bool LooksLikeFormula(std::string_view bytes) {
  return !bytes.empty() &&
         (bytes[0] == '=' || bytes[0] == '+' || bytes[0] == '-' || bytes[0] == '@');
}

// Writes the glyphs of `bytes` at `out`, each double quote doubled, and
// returns the end; sets `quote` when the bytes hold a comma or a double
// quote. The bytes up to `readable` can be read, those of `bytes` and
// perhaps some after them; `out` has room for six bytes per byte and seven
// more, which may be written over.
char* PutGlyphs(std::string_view bytes, const char* readable, char* out, bool& quote) {
  const char* in = bytes.data();
  const char* const end = in + bytes.size();
  while (in != end) {
    const std::size_t left = static_cast<std::size_t>(end - in);
    const std::size_t step = std::min<std::size_t>(left, 8);
    char padded[8] = {};
    const char* word = in;
    if (readable - in < 8) {
      std::memcpy(padded, in, step);
      word = padded;
    }
    const std::uint64_t marked = NotPlain(LowFirstWord(word));
    const auto plain = std::min<std::size_t>(
        step, marked == 0 ? 8 : static_cast<std::size_t>(std::countr_zero(marked)) / 8);
    std::memcpy(out, word, 8);
    in += plain;
    out += plain;
    if (plain == step) continue;
    const char c = *in++;
    const auto code = static_cast<std::uint8_t>(c);
    const Cp437Utf8Table& glyphs = Cp437Utf8();
    std::memcpy(out, glyphs.bytes[code].data(), 4);
    out += glyphs.lengths[code];
    if (c == '"') *out++ = '"';
    quote = quote || c == '"' || c == ',';
  }
  return out;
}

// The most bytes PutTextCell writes for `size` bytes of text.
constexpr std::size_t CellRoom(std::size_t size) { return 6 * size + 3; }

// Writes the cell of the texts, separated by single spaces (the keys), or
// of one text, at `out`, and returns the end. Their glyphs hold no CR or LF
// (codes 10 and 13 are symbols), so the cell stands between double quotes
// only when its bytes hold a comma or a double quote. It is written after a
// byte kept for the opening quote, and moved back onto it when none is due.
template <std::size_t N>
char* PutTextCell(const std::array<std::string_view, N>& texts, std::size_t count,
                  const char* readable, char* out) {
  char* const start = out++;
  if (count > 0 && LooksLikeFormula(texts[0])) *out++ = '\'';
  bool quote = false;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) *out++ = ' ';
    out = PutGlyphs(texts[i], readable, out, quote);
  }
  if (quote) {
    *start = '"';
    *out++ = '"';
    return out;
  }
  std::memmove(start, start + 1, static_cast<std::size_t>(out - start - 1));
  return out - 1;
}

// The keys of a record: the text fields of its six key slots, empty ones
// left out. Returns how many.
std::size_t KeysOf(const FileRecord& record, std::array<std::string_view, kKeyCount>& keys) {
  std::size_t count = 0;
  for (int slot = 1; slot <= kKeyCount; ++slot) {
    const std::string_view key = ReadTextField(record, KeySlotPosition(slot));
    if (!key.empty()) keys[count++] = key;
  }
  return count;
}

// The end of the record's bytes.
const char* ByteEnd(const FileRecord& record) {
  return reinterpret_cast<const char*>(record.bytes.data()) + record.bytes.size();
}

char* PutSlotsHex(const std::uint8_t* slots, char* out) {
  // Unrolled, each digit pair is a load and a store.
#pragma GCC unroll 66
  for (std::size_t i = 0; i < kAllKeySlotsBytes; ++i, out += 2) {
    std::memcpy(out, kHex.digits[slots[i]].data(), 2);
  }
  return out;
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
  const std::array<std::string_view, 1> name = {ReadTextField(renewed, kFileNamePosition)};
  const std::array<std::string_view, 1> description = {
      ReadTextField(renewed, kDescriptionPosition)};
  std::array<std::string_view, kKeyCount> old_keys;
  std::array<std::string_view, kKeyCount> new_keys;
  const std::size_t old_count = KeysOf(as_read, old_keys);
  const std::size_t new_count = KeysOf(renewed, new_keys);
  std::size_t text_bytes = name[0].size() + description[0].size() + 2 * kKeyCount;
  for (std::size_t i = 0; i < old_count; ++i) text_bytes += old_keys[i].size();
  for (std::size_t i = 0; i < new_count; ++i) text_bytes += new_keys[i].size();

  const char* const as_read_end = ByteEnd(as_read);
  const char* const renewed_end = ByteEnd(renewed);
  const std::size_t start = text.size();
  constexpr std::size_t kNumberRoom = 20;
  text.resize(start + kNumberRoom + CellRoom(text_bytes) + 4 * 3 + 2 * kSlotsHexDigits + 8);
  char* out = text.data() + start;
  out = std::to_chars(out, out + kNumberRoom, n).ptr;
  *out++ = ',';
  // What a cell writes past its end is written over by the cells and slots
  // after it.
  out = PutTextCell(name, 1, renewed_end, out);
  *out++ = ',';
  out = PutTextCell(description, 1, renewed_end, out);
  *out++ = ',';
  out = PutTextCell(old_keys, old_count, as_read_end, out);
  *out++ = ',';
  out = PutTextCell(new_keys, new_count, renewed_end, out);
  *out++ = ',';
  out = PutSlotsHex(SlotsIn(as_read), out);
  *out++ = ',';
  out = PutSlotsHex(new_slots.data(), out);
  *out++ = '\r';
  *out++ = '\n';
  text.resize(static_cast<std::size_t>(out - text.data()));
}

ChangeListWriter::ChangeListWriter(std::unique_ptr<File> file) : file_(std::move(file)) {}

void ChangeListWriter::SharePermissions(std::uint32_t database_bits) {
  file_->SetPermissions(database_bits & 0666u);
}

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
