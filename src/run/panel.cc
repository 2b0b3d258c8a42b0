#include "run/panel.h"

#include <array>
#include <cstddef>

namespace tamrix {
namespace {

// The panel area, rows 7-18 and half of row 19, blanked by 1000 spaces.
constexpr std::size_t kPanelBlanks = 1000;

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

void CapitaliseName(std::string_view name, std::string& result) {
  result.assign(name);
  for (std::size_t i = 1; i < result.size(); ++i) result[i] = Lower(result[i]);
  std::size_t space = result.find(' ');
  if (space != std::string::npos && space + 1 < result.size()) {
    result[space + 1] = Upper(result[space + 1]);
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
    key.copy(piece.data(), key.size());
    piece[key.size()] = ' ';
    console.PrintText(std::string_view(piece.data(), key.size() + 1));
  }
}

}  // namespace tamrix
