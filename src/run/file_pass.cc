#include "run/file_pass.h"

#include <algorithm>
#include <string>

#include "bbs/record.h"
#include "keys/screening.h"
#include "keys/words.h"
#include "run/panel.h"

namespace tamrix {
namespace {

// The percentage at row 4, column 69 ("  5% Done" to "100% Done").
void ShowPercent(Console& console, int percent) {
  console.MoveCursor(4, 69);
  console.SetColour(7, 0);
  console.PrintPercentDone(static_cast<float>(percent));
}

// What the pass has not drawn yet: the percentage of the record under work
// and the panel of the last record in use. Nobody sees either until a screen
// is presented, and the next percentage and the next panel's blanking clear
// all they would draw, so they are drawn only before a screen is presented
// (Draw), in the order the pass met them. A panel that might draw anything
// beyond what the next blanking clears is drawn at once.
struct DeferredDrawing {
  std::uint64_t percent_of = 0;  // the record whose percentage it is (0: drawn)
  bool panel = false;            // the panel of `number` is not drawn
  bool panel_first = false;      // it came before the percentage
  bool ended = false;            // its line end after the keys came too
  std::uint64_t number = 0;
  // The record as read: in the records read ahead until Keep copies it,
  // before they go. A write changes its slots there, so they are kept here.
  const FileRecord* record = nullptr;
  KeySlots slots{};

  void Keep() {
    if (!panel || record == &kept_) return;
    kept_ = *record;
    record = &kept_;
  }

  void Draw(RunState& state) {
    if (panel && panel_first) DrawPanel(state);
    if (percent_of != 0) {
      ShowPercent(state.console, PercentDone(percent_of, state.database.Length()));
    }
    if (panel) DrawPanel(state);
    percent_of = 0;
  }

 private:
  void DrawPanel(RunState& state) {
    FileRecord as_read = *record;
    std::copy(slots.begin(), slots.end(), SlotsIn(as_read));
    // The pass's word list still holds the record's words.
    const NewKeys keys = ScreenWords(state.words, state.reject_list);
    ShowWholePanel(state.console, number, as_read, state.words, keys, ended, state.display_name);
    panel = false;
  }

  FileRecord kept_;
};

// The pass's word list, filled with the words of the record's description.
const WordList& CollectedWords(RunState& state, const FileRecord& record) {
  CollectWords(ReadTextField(record, kDescriptionPosition), state.words);
  return state.words;
}

// The renewal of a record in use, as read: its words in the pass's word
// list, its keys and slots, and whether the slots change. Each member is
// made in place.
struct Renewal {
  Renewal(RunState& state, const FileRecord& record)
      : keys(ChooseKeys(CollectedWords(state, record), state.reject_list)),
        slots(RenewedSlots(record, keys)),
        changed(!HoldsSlots(record, slots)) {}

  NewKeys keys;  // views into the word list
  KeySlots slots;
  bool changed;
};

// The panel and write-back of record n, in use, as read and renewed.
void ProcessRecord(RunState& state, std::uint64_t n, const FileRecord& record,
                   const Renewal& renewal, DeferredDrawing& deferred) {
  Console& console = state.console;
  ++state.processed_count;
  const NewKeys& keys = renewal.keys;
  const bool hidden =
      PanelStaysInside(state.processed_count, record, state.words, keys, !renewal.changed);
  if (hidden) {
    deferred.panel = true;
    deferred.panel_first = false;
    deferred.ended = false;
    deferred.number = state.processed_count;
    deferred.record = &record;
    deferred.slots = KeySlotsOf(record);
  } else {
    deferred.panel = false;  // this blanking clears it
    deferred.Draw(state);
    ScreenWords(state.words, state.reject_list);  // the verdicts the panel shows
    ShowWholePanel(console, state.processed_count, record, state.words, keys, false,
                   state.display_name);
  }
  if (renewal.changed) {
    // The row goes first: no record is written without its row.
    if (state.changes != nullptr) state.changes->WriteRow(n, record, renewal.slots);
    state.database.WriteSlots(n, record, renewal.slots);
  }
  if (hidden) {
    deferred.ended = true;
  } else {
    console.EndLine();
  }
  ++(renewal.changed ? state.changed_count : state.unchanged_count);
}

PassResult Pass(RunState& state, const Signals& signals, DeferredDrawing& deferred) {
  Console& console = state.console;
  PassResult result;
  // Where no key can come and no terminal is tended, the polls and frames go.
  bool tended = console.KeysMayCome();
  for (std::uint64_t n = 1; n <= state.database.RecordCount(); ++n) {
    state.current_record = n;
    deferred.percent_of = n;
    deferred.panel_first = deferred.panel;

    if (!state.database.HasAhead(n)) deferred.Keep();
    const FileRecord* record = &state.database.Read(n);
    if (IsRecordInUse(*record)) {
      Renewal renewal(state, *record);
      bool in_use = true;
      // A record is written only from a read that has not aged.
      if (renewal.changed && state.database.Aged()) {
        deferred.Keep();
        record = &state.database.Read(n);
        in_use = IsRecordInUse(*record);
        if (in_use) renewal = Renewal(state, *record);
      }
      if (in_use) ProcessRecord(state, n, *record, renewal, deferred);
    }
    result.last_record = n;

    Key key = Key::kNone;
    if (tended) {
      if (console.FrameDue()) deferred.Draw(state);
      key = console.PollKey();
      tended = console.KeysMayCome();
    }
    if (int signal = signals.Pending()) {
      return {PassResult::End::kSignal, n, signal};
    }
    if (key == Key::kStop) {
      result.end = PassResult::End::kStopKey;
      return result;
    }
    if (key == Key::kPause) {
      // Paused: the key that ends the pause is thrown away, whatever it is.
      // Other programs may change the file meanwhile, so what was read
      // ahead is read again.
      deferred.Draw(state);
      console.WaitKey();
      state.database.DropReadAhead();
      if (int signal = signals.Pending()) {
        return {PassResult::End::kSignal, n, signal};
      }
    }
  }
  return result;
}

}  // namespace

int PercentDone(std::uint64_t n, std::uint64_t length) {
  return static_cast<int>((2 * n * 100 * kRecordSize + length) / (2 * length));
}

PassResult RunFilePass(RunState& state, const Signals& signals) {
  DeferredDrawing deferred;
  try {
    const PassResult result = Pass(state, signals, deferred);
    deferred.Draw(state);
    return result;
  } catch (...) {
    // The screen of the failure shows what the pass had come to.
    deferred.Draw(state);
    throw;
  }
}

void ShowClosingSummary(RunState& state) {
  Console& console = state.console;
  console.MoveCursor(18, 1);
  console.PrintText(kIndent);
  console.PrintText(state.database.DryRun() ? "        Would update the Search Keys of"
                                            : "        Updated the Search Keys of");
  console.PrintNumber(static_cast<float>(state.processed_count));
  console.PrintText("files");
  console.EndLine();
  // A dry run changed nothing, so there is no index to rebuild.
  if (state.database.DryRun()) return;
  console.SetColour(30, 12);
  console.MoveCursor(20, 5);
  console.PrintText(" ** Now Run WCREPAIR to Rebuild the File Indexes ** ");
  console.EndLine();
}

}  // namespace tamrix
