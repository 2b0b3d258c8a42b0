#include "run/panel.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/ascii_case.h"

namespace tamrix {
namespace {

// The panel area, rows 7-18 and half of row 19, blanked by 1000 spaces.
constexpr std::size_t kPanelBlanks = 1000;

// Copies a text of up to 16 characters: two overlapping loads and stores
// of eight or four, or one to three bytes.
void CopyShort(std::string_view text, char* to) {
  const char* const from = text.data();
  const std::size_t n = text.size();
  if (n >= 8) {
    std::uint64_t first;
    std::uint64_t last;
    std::memcpy(&first, from, 8);
    std::memcpy(&last, from + n - 8, 8);
    std::memcpy(to, &first, 8);
    std::memcpy(to + n - 8, &last, 8);
  } else if (n >= 4) {
    std::uint32_t first;
    std::uint32_t last;
    std::memcpy(&first, from, 4);
    std::memcpy(&last, from + n - 4, 4);
    std::memcpy(to, &first, 4);
    std::memcpy(to + n - 4, &last, 4);
  } else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// Where the fit rule puts the pieces of the panel's lines, without writing
// them: the row and column after the pieces so far.
struct PanelPlace {
  int row = 7;
  std::size_t column = 1;
  void Put(std::size_t size) {
    if (size == 0) return;
    if (column != 1 && size > kScreenColumns + 1 - column) {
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

bool AllGlyphs(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) < 32) return false;
  }
  return true;
}

}  // namespace

void CapitaliseName(std::string_view name, std::string& result) {
  result.assign(name);
  char* const data = result.data();
  const std::size_t size = result.size();
  std::size_t i = 1;
  for (; i < size && size - i >= 8; i += 8) {
    std::uint64_t bytes;
    std::memcpy(&bytes, data + i, sizeof bytes);
    bytes = AsciiLowerEight(bytes);
    std::memcpy(data + i, &bytes, sizeof bytes);
  }
  for (; i < size; ++i) data[i] = AsciiLower(data[i]);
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
  for (int slot = 1; slot <= kKeySlots; ++slot) {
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
    CopyShort(key, piece.data());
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

bool PanelStaysInside(std::uint64_t number, const FileRecord& record, const WordList& words,
                      const NewKeys& keys) {
  const std::string_view name = ReadTextField(record, kFileNamePosition);
  const std::string_view uploader = ReadTextField(record, kUploaderPosition);
  const std::string_view description = ReadTextField(record, kDescriptionPosition);
  if (!AllGlyphs(name) || !AllGlyphs(uploader) || !AllGlyphs(description)) return false;
  PanelPlace at;
  // The number's text has at most 8 characters below 10,000,000, 14 above.
  for (const std::size_t size :
       {kIndent.size(), std::size_t{11}, number < 10'000'000 ? std::size_t{8} : std::size_t{14},
        std::size_t{9}, name.size(), std::size_t{1}}) {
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
  for (int slot = 1; slot <= kKeySlots; ++slot) {
    const std::string_view key = ReadTextField(record, KeySlotPosition(slot));
    if (!AllGlyphs(key)) return false;
    if (key.empty()) continue;
    at.Put(key.size());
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
