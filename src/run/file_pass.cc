#include "run/file_pass.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/ascii_case.h"
#include "bbs/record.h"
#include "keys/screening.h"
#include "keys/words.h"
#include "run/panel.h"

namespace tamrix {
namespace {

// The percentage at row 4, column 69. Its text ("  5% Done" to "100% Done")
// always fits the row and depends on the number alone; drawn with the same
// number over cells that still hold what it drew last, it would write the
// cells as they are, so then only its line end is done.
class PercentShown {
 public:
  void Show(Console& console, int percent) {
    console.MoveCursor(kRow, kColumn);
    console.SetColour(7, 0);
    const Cell* const at = &console.Cells()[CellIndex(kRow, kColumn)];
    if (percent == percent_ && std::equal(drawn_.begin(), drawn_.end(), at)) {
      console.EndLine();
      return;
    }
    console.PrintPercentDone(static_cast<float>(percent));
    // Three digits at most: the text is never longer than the room.
    percent_ = percent >= 0 && percent <= 999 ? percent : -1;
    std::copy_n(at, drawn_.size(), drawn_.begin());
  }

 private:
  static constexpr int kRow = 4;
  static constexpr int kColumn = 69;
  int percent_ = -1;  // none drawn yet
  std::array<Cell, kScreenColumns + 1 - kColumn> drawn_{};
};

// Panel, key derivation and write-back of record n, in use, as read.
void ProcessRecord(RunState& state, std::uint64_t n, FileRecord& record) {
  Console& console = state.console;
  ++state.processed_count;
  ShowPanel(console, state.processed_count, record, state.display_name);

  StripPunctuation(ReadTextField(record, kDescriptionPosition), state.working_text);
  state.words.count = 0;
  CollectWords(state.working_text, state.words);
  ScreenWords(state.words, state.reject_list);
  ShowScreenedWords(console, state.words);

  const NewKeys keys = AssignKeys(state.words);
  ShowNewKeys(console, keys);
  const bool changed = WriteKeys(state.database, n, record, keys, state.before_write);
  console.EndLine();
  if (changed) {
    ++state.changed_count;
  } else {
    ++state.unchanged_count;
  }
}

}  // namespace

int PercentDone(std::uint64_t n, std::uint64_t length) {
  return static_cast<int>((2 * n * 100 * kRecordSize + length) / (2 * length));
}

PassResult RunFilePass(RunState& state, const Signals& signals) {
  Console& console = state.console;
  PassResult result;
  FileRecord record;
  PercentShown percent;
  for (std::uint64_t n = 1; n <= state.database.record_count; ++n) {
    state.current_record = n;
    percent.Show(console, PercentDone(n, state.database.length));

    ReadRecord(state.database, n, record);
    if (IsRecordInUse(record)) ProcessRecord(state, n, record);
    result.last_record = n;

    std::string key = console.PollKey();
    if (int signal = signals.Pending()) {
      return {PassResult::End::kSignal, n, signal};
    }
    char taken = key.size() == 1 ? AsciiUpper(key[0]) : '\0';
    if (taken == ' ') {
      result.end = PassResult::End::kStopKey;
      return result;
    }
    if (taken == 'P') {
      // Paused: the key that ends the pause is thrown away, whatever it is.
      // Other programs may change the file meanwhile, so what was read
      // ahead is read again.
      console.WaitKey();
      DropReadAhead(state.database);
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
  console.PrintText(kIndent);
  console.PrintText(state.dry_run ? "        Would update the Search Keys of"
                                  : "        Updated the Search Keys of");
  console.PrintNumber(static_cast<float>(state.processed_count));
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
