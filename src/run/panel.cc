#include "run/panel.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/ascii_case.h"

namespace tamrix {
namespace {

// The panel area, rows 7-18 and half of row 19, blanked by 1000 spaces.
constexpr std::size_t kPanelBlanks = 1000;

// Where the fit rule puts the pieces of the panel's lines, without writing
// them: the row and column after the pieces so far.
struct PanelPlace {
  int row = 7;
  std::size_t column = 1;
  void Put(std::size_t size) {
    if (size == 0) return;
    if (PieceGoesOnNextRow(column, size)) {
      ++row;
      column = 1;
    }
    const std::size_t last = column - 2 + size;  // from 0, in the row
    row += static_cast<int>(last / kScreenColumns);
    column = last % kScreenColumns + 2;
  }
  // The line end and the empty row before the next line.
  void NextLine() {
    row += 2;
    column = 1;
  }
};

// The first n bytes (0-8) of eight, in memory order.
constexpr std::array<std::uint64_t, 9> MakeFirstBytes() {
  std::array<std::uint64_t, 9> masks{};
  for (std::size_t n = 0; n <= 8; ++n) {
    std::array<std::uint8_t, 8> bytes{};
    for (std::size_t i = 0; i < n; ++i) bytes[i] = 0xFF;
    masks[n] = std::bit_cast<std::uint64_t>(bytes);
  }
  return masks;
}

constexpr std::array<std::uint64_t, 9> kFirstBytes = MakeFirstBytes();

// Not zero when a byte of the text at `position` of the record is below
// 32, read eight bytes at a time, and 1 for a text that ends within eight
// bytes of the record's end. A byte below 32 sets its top bit in
// (bytes - 0x20...) & ~bytes, and its borrow may set those of the bytes
// after it (on a little-endian machine; elsewhere of those before it, which
// at worst draws a panel at once), which are masked off or marked anyway.
inline std::uint64_t ActingBytes(const FileRecord& record, int position) {
  const std::size_t size = record.bytes[position - 1];
  if (position + size + 8 > kRecordSize) return 1;
  const auto below32 = [&](std::size_t at) {
    std::uint64_t bytes;
    std::memcpy(&bytes, record.bytes.data() + position + at, sizeof bytes);
    return (bytes - 0x2020202020202020ull) & ~bytes & 0x8080808080808080ull;
  };
  std::uint64_t below = below32(0) & kFirstBytes[std::min<std::size_t>(size, 8)];
  if (size > 8) {
    below |= below32(size - 8);
    for (std::size_t at = 8; at + 8 < size; at += 8) below |= below32(at);
  }
  return below;
}

}  // namespace

void CapitaliseName(std::string_view name, std::string& result) {
  result.assign(name);
  for (std::size_t i = 1; i < result.size(); ++i) result[i] = AsciiLower(result[i]);
  std::size_t space = result.find(' ');
  if (space != std::string::npos && space + 1 < result.size()) {
    result[space + 1] = AsciiUpper(result[space + 1]);
  }
}

void ShowPanel(Console& console, std::uint64_t number, const FileRecord& record,
               std::string& display_name) {
  console.MoveCursor(7, 1);
  console.PrintRun(' ', kPanelBlanks);
  console.EndLine();

  console.MoveCursor(7, 1);
  console.PrintText(kIndent);
  console.PrintText("File Number");
  console.PrintNumberText(static_cast<float>(number));
  console.PrintText(", named '");
  console.PrintText(ReadTextField(record, kFileNamePosition));
  console.PrintText("'");
  CapitaliseName(ReadTextField(record, kUploaderPosition), display_name);
  if (!display_name.empty()) {
    console.PrintText(" from ");
    console.PrintText(display_name);
  }
  console.EndLine();

  console.PrintText("\n");
  console.PrintText(kIndent);
  console.PrintText("Desc; ");
  console.PrintText(ReadTextField(record, kDescriptionPosition));
  console.EndLine();

  console.PrintText("\n");
  console.PrintText(kIndent);
  console.PrintText("Old Keys; ");
  for (int slot = 1; slot <= kKeyCount; ++slot) {
    std::string_view key = ReadTextField(record, KeySlotPosition(slot));
    if (!key.empty()) {
      console.PrintText(key);
      console.PrintText(" ");
    }
  }
  console.EndLine();
}

void ShowScreenedWords(Console& console, const WordList& words) {
  console.SetColour(15);
  console.PrintText("\n");
  console.PrintText(kIndent);
  // Colour 15 stands between the words; a rejected word alone is in 8.
  for (int j = 0; j < words.count; ++j) {
    const bool rejected = words.rejected[j];
    if (rejected) console.SetColour(8);
    console.PrintText(words.words[j]);
    if (rejected) console.SetColour(15);
    if (j != words.count - 1) console.PrintText(", ");
  }
  console.SetColour(7);
  console.EndLine();
}

void ShowNewKeys(Console& console, const NewKeys& keys) {
  console.PrintText("\n");
  console.PrintText(kIndent);
  console.PrintText("New Keys; ");
  for (int k = 0; k < keys.count; ++k) {
    // The key and its blank go out as one piece.
    const std::string_view key = keys.keys[k].substr(0, kKeyLength);
    std::array<char, kKeyLength + 1> piece;
    std::copy(key.begin(), key.end(), piece.begin());
    piece[key.size()] = ' ';
    console.PrintText(std::string_view(piece.data(), key.size() + 1));
  }
}

void ShowWholePanel(Console& console, std::uint64_t number, const FileRecord& record,
                    const WordList& words, const NewKeys& keys, bool ended,
                    std::string& display_name) {
  ShowPanel(console, number, record, display_name);
  ShowScreenedWords(console, words);
  ShowNewKeys(console, keys);
  if (ended) console.EndLine();
}

bool FieldGlyphsOnly(const FileRecord& record, int position) {
  return ActingBytes(record, position) == 0;
}

bool PanelStaysInside(std::uint64_t number, const FileRecord& record, const WordList& words,
                      const NewKeys& keys, bool slots_kept) {
  if (!words.glyphs_only) return false;
  // Kept slots hold the keys first, words of the description: glyphs.
  std::uint64_t acting =
      ActingBytes(record, kFileNamePosition) | ActingBytes(record, kUploaderPosition);
  // An empty slot shows nothing.
  const auto old_key = [&record](int slot) {
    const int at = KeySlotPosition(slot);
    return record.bytes[at - 1] == 0 ? 0 : ActingBytes(record, at);
  };
  if (!slots_kept) {
    acting |= old_key(1) | old_key(2) | old_key(3) | old_key(4) | old_key(5) | old_key(6);
  } else {
    for (int slot = keys.count + 1; slot <= kKeyCount; ++slot) acting |= old_key(slot);
  }
  if (acting != 0) return false;
  // No text is cut at the record's end: ActingBytes marks one that would be.
  const std::string_view name = ReadTextField(record, kFileNamePosition);
  const std::string_view uploader = ReadTextField(record, kUploaderPosition);
  const std::string_view description = ReadTextField(record, kDescriptionPosition);
  // The length of each line; the number's text has at most 8 characters
  // below 10,000,000, 14 above. The words stand one after the other in
  // words.spelled.
  const std::size_t number_text = number < 10'000'000 ? 8 : 14;
  std::size_t longest = std::max(kIndent.size() + 21 + number_text + name.size() +
                                     (uploader.empty() ? 0 : 6 + uploader.size()),
                                 kIndent.size() + 6 + description.size());
  if (words.count > 0) {
    const std::string_view last = words.words[words.count - 1];
    const auto letters = static_cast<std::size_t>(last.data() + last.size() - words.spelled.data());
    longest =
        std::max(longest, kIndent.size() + letters + 2 * static_cast<std::size_t>(words.count - 1));
  }
  // With no slot longer than 15 the old-keys line takes at most 111
  // columns, and the new-keys line at most 81 (six keys of 1 to 10
  // characters, each with its blank): two rows each. With the other three
  // lines on one row each, the panel ends on row 17.
  const std::uint8_t* slots = SlotsIn(record);
  constexpr int kSlot = kKeySlotBytes;
  const int sizes = slots[0] | slots[kSlot] | slots[2 * kSlot] | slots[3 * kSlot] |
                    slots[4 * kSlot] | slots[5 * kSlot];
  if (longest <= kScreenColumns && sizes < 16) return true;

  PanelPlace at;
  for (const std::size_t size : {kIndent.size(), std::size_t{11}, number_text, std::size_t{9},
                                 name.size(), std::size_t{1}}) {
    at.Put(size);
  }
  if (!uploader.empty()) {
    at.Put(6);
    at.Put(uploader.size());
  }
  at.NextLine();
  at.Put(kIndent.size());
  at.Put(6);
  at.Put(description.size());
  at.NextLine();
  at.Put(kIndent.size());
  at.Put(10);
  for (int slot = 1; slot <= kKeyCount; ++slot) {
    const std::size_t size = ReadTextField(record, KeySlotPosition(slot)).size();
    if (size == 0) continue;
    at.Put(size);
    at.Put(1);
  }
  at.NextLine();
  at.Put(kIndent.size());
  for (int j = 0; j < words.count; ++j) {
    at.Put(words.words[j].size());
    if (j != words.count - 1) at.Put(2);
  }
  at.NextLine();
  at.Put(kIndent.size());
  at.Put(10);
  for (int k = 0; k < keys.count; ++k) {
    at.Put(std::min<std::size_t>(keys.keys[k].size(), kKeyLength) + 1);
  }
  // Rows 7-18 are blanked whole; the line end after the keys goes one row
  // further.
  return at.row <= 18;
}

}  // namespace tamrix
