// What the pass may do to one record, checked from the outside: used by the
// hostile-content tests and by the fuzz targets.

#ifndef TAMRIX_TESTS_SUPPORT_RECORD_CHECK_H_
#define TAMRIX_TESTS_SUPPORT_RECORD_CHECK_H_

#include <string>
#include <vector>

#include "bbs/record.h"
#include "bbs/reject_list.h"
#include "console/console.h"

namespace tamrix {

// The keys the record should receive: the distinct words of its description
// whose reject mark is zero, cut to 10 characters, the first six.
std::vector<std::string> ExpectedKeys(const FileRecord& record, const RejectList& rejects);

// Empty when `after` is what the pass may make of `before`, else what is
// wrong. A record not in use is unchanged. A record in use keeps every byte
// outside its key slots; slots 1..k hold the k expected keys as slot images
// (length 1-10, the key, spaces), and the slots above k are as read.
std::string CheckRecord(const FileRecord& before, const FileRecord& after,
                        const RejectList& rejects);

// Empty when the cursor and colour of the console are in range, else what
// is wrong: row 1-25, column 1-81, foreground 0-31, background 0-15.
std::string CheckConsole(const Console& console);

// Empty when `bytes` (what the terminal is sent) hold no control byte of
// their own: every byte below 32 is the ESC of a CSI sequence of digits,
// ";" and "?" closed by a letter, no DEL, and, read as UTF-8, no code point
// 128-159. Else what is wrong.
std::string CheckTerminalBytes(const std::string& bytes);

}  // namespace tamrix

#endif  // TAMRIX_TESTS_SUPPORT_RECORD_CHECK_H_
