#include "run/file_pass.h"

#include <algorithm>
#include <array>

#include "keys/screening.h"
#include "keys/words.h"

namespace tamrix {
namespace {

// The panel area, rows 7-18 and half of row 19, blanked by 1000 spaces.
constexpr std::size_t kPanelBlanks = 1000;
constexpr std::array<char, kPanelBlanks> kBlanks = [] {
  std::array<char, kPanelBlanks> blanks{};
  blanks.fill(' ');
  return blanks;
}();

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void ShowPanel(RunState& state, std::string_view name) {
  Console& console = state.console;
  const FileDatabase& db = state.database;

  console.MoveCursor(7, 1);
  console.PrintText(std::string_view(kBlanks.data(), kBlanks.size()));
  console.EndLine();

  console.MoveCursor(7, 1);
  console.PrintText(Indent);
  console.PrintText("File Number");
  console.PrintText(NumberText(static_cast<float>(state.ProcessedCount)));
  console.PrintText(", named '");
  console.PrintText(name);
  console.PrintText("'");
  CapitaliseName(ReadTextField(db, 49), state.display_name);
  if (!state.display_name.empty()) {
    console.PrintText(" from ");
    console.PrintText(state.display_name);
  }
  console.EndLine();

  console.PrintText("\n");
  console.PrintText(Indent);
  console.PrintText("Desc; ");
  console.PrintText(ReadTextField(db, 75));
  console.EndLine();

  console.PrintText("\n");
  console.PrintText(Indent);
  console.PrintText("Old Keys; ");
  state.words.count = 0;
  for (int slot = 1; slot <= kKeySlots; ++slot) {
    std::string_view key = ReadTextField(db, KeySlotPosition(slot));
    if (!key.empty()) {
      console.PrintText(key);
      console.PrintText(" ");
    }
  }
  console.EndLine();
}

// Panel, key derivation and write-back of the record in the buffer.
void ProcessRecord(RunState& state, std::uint64_t n) {
  std::string_view name = ReadTextField(state.database, 9);
  ++state.ProcessedCount;
  ShowPanel(state, name);

  state.working_text.assign(ReadTextField(state.database, 75));
  StripPunctuation(state.working_text);
  CollectWords(state.working_text, state.words);
  ScreenWords(state.words, state.reject_list, state.console);

  const auto slots = state.database.buffer.begin() + (KeySlotPosition(1) - 1);
  std::array<std::uint8_t, kKeySlots * kKeySlotSize> old_slots;
  std::copy(slots, slots + old_slots.size(), old_slots.begin());
  AssignKeys(state.words, state.database, n, state.console);
  if (std::equal(old_slots.begin(), old_slots.end(), slots)) {
    ++state.unchanged_count;
  } else {
    ++state.changed_count;
  }
}

}  // namespace

int PercentDone(std::uint64_t n, std::uint64_t length) {
  return static_cast<int>((2 * n * 100 * kRecordSize + length) / (2 * length));
}

void CapitaliseName(std::string_view name, std::string& result) {
  result.assign(name);
  for (std::size_t i = 1; i < result.size(); ++i) result[i] = Lower(result[i]);
  std::size_t space = result.find(' ');
  if (space != std::string::npos && space + 1 < result.size()) {
    result[space + 1] = Upper(result[space + 1]);
  }
}

PassResult RunFilePass(RunState& state, const Signals& signals) {
  Console& console = state.console;
  PassResult result;
  for (std::uint64_t n = 1; n <= state.database.RecordCount; ++n) {
    state.current_record = n;
    console.MoveCursor(4, 69);
    console.SetColour(7, 0);
    console.PrintPercentDone(static_cast<float>(PercentDone(n, state.database.length)));

    ReadRecord(state.database, n);
    if (IsRecordInUse(state.database)) ProcessRecord(state, n);
    result.last_record = n;

    std::string key = console.PollKey();
    if (int signal = signals.Pending()) {
      return {PassResult::End::kSignal, n, signal};
    }
    char taken = key.size() == 1 ? Upper(key[0]) : '\0';
    if (taken == ' ') {
      result.end = PassResult::End::kStopKey;
      return result;
    }
    if (taken == 'P') {
      // Paused: the key that ends the pause is thrown away, whatever it is.
      console.WaitKey();
      if (int signal = signals.Pending()) {
        return {PassResult::End::kSignal, n, signal};
      }
    }
  }
  return result;
}

void ShowClosingSummary(RunState& state) {
  Console& console = state.console;
  console.MoveCursor(18, 1);
  console.PrintText(Indent);
  console.PrintText(state.dry_run ? "        Would update the Search Keys of"
                                  : "        Updated the Search Keys of");
  console.PrintNumber(static_cast<float>(state.ProcessedCount));
  console.PrintText("files");
  console.EndLine();
  // A dry run changed nothing, so there is no index to rebuild.
  if (state.dry_run) return;
  console.SetColour(30, 12);
  console.MoveCursor(20, 5);
  console.PrintText(" ** Now Run WCREPAIR to Rebuild the File Indexes ** ");
  console.EndLine();
}

}  // namespace tamrix
