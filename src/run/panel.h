// The panel of the file pass, rows 7 on: for each record in use the file
// line, the description, the old keys, the screening line and the "New
// Keys; " line. Only draws; what is drawn is decided by the pass and by the
// key logic.

#ifndef TAMRIX_RUN_PANEL_H_
#define TAMRIX_RUN_PANEL_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "bbs/record.h"
#include "console/console.h"
#include "keys/words.h"

namespace tamrix {

// The five spaces that start every panel line.
inline constexpr std::string_view kIndent = "     ";

// The display form of an uploader name: every letter but the first in lower
// case, then the character after the first space in upper case.
void CapitaliseName(std::string_view name, std::string& result);

// Blanks the panel area and shows the file line of record in use `number`
// (its file name, and the uploader's display form when not empty), the
// description line and the old-keys line. `display_name` is scratch
// storage, kept so that it is reused.
void ShowPanel(Console& console, std::uint64_t number, const FileRecord& record,
               std::string& display_name);

// The screening line: a line feed, the indent, every word in colour 15, or 8
// when rejected, separated by ", " in colour 15, then colour 7 and a line
// end.
void ShowScreenedWords(Console& console, const WordList& words);

// The "New Keys; " line: a line feed, the indent, the label, then each key
// and its blank as one piece. The line is not ended: the pass ends it once
// the keys are written.
void ShowNewKeys(Console& console, const NewKeys& keys);

// The whole panel of record in use `number` (ShowPanel, ShowScreenedWords,
// ShowNewKeys), with the line end after the keys when `ended`.
void ShowWholePanel(Console& console, std::uint64_t number, const FileRecord& record,
                    const WordList& words, const NewKeys& keys, bool ended,
                    std::string& display_name);

// Whether no character of the text at `position` of the record is below 32
// (none acts on the console), eight characters at a time; false also for a
// text that ends within eight bytes of the record's end.
bool FieldGlyphsOnly(const FileRecord& record, int position);

// Whether the whole panel of the record certainly writes nothing but glyphs
// into rows 7-18, which the next panel's blanking clears, and leaves the
// cursor no lower than row 19: no text of the record holds a code below 32
// and every line fits its rows. `words` are those CollectWords found in the
// record's description, with its note of the codes below 32. `slots_kept`:
// the record's key slots are those `keys` give (its first old keys are the
// new ones). A false answer means only "perhaps not".
bool PanelStaysInside(std::uint64_t number, const FileRecord& record, const WordList& words,
                      const NewKeys& keys, bool slots_kept);

}  // namespace tamrix

#endif  // TAMRIX_RUN_PANEL_H_
