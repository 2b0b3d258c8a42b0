// The sysop's reject list, BADKEYS.LST in the home directory: one word per
// line that must never become a search key.
//
// Line rules: a line ends at CR LF, at LF CR, at a CR alone or at a LF alone
// (a pair of the two, in either order, is one line end, so CR CR and LF LF
// end two lines). NUL is dropped wherever it stands. Ctrl-Z ends the file. A
// line holding "?" or "*" is skipped. The first 500 other lines, upper-cased
// (a-z only), are the list; nothing after the 500th is read.

#ifndef TAMRIX_BBS_REJECT_LIST_H_
#define TAMRIX_BBS_REJECT_LIST_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "keys/reject_set.h"
#include "platform/files.h"
#include "platform/signals.h"

namespace tamrix {

// The list as read: its words, and what its line ends showed.
struct RejectList : RejectSet {
  // A line that was read ended in LF alone or in LF CR: DOS tools, which
  // need CR LF, would not see the lines this list holds.
  bool lf_line_ends = false;

  // Lines of the list that cannot match the word meant: the first line when
  // it begins with a byte-order mark, and any that ends in a blank or a tab.
  // Their count and the number of the first (lines counted from 1).
  std::size_t flawed_lines = 0;
  std::size_t first_flawed_line = 0;

  // The list filled up and the bytes already read after its last line
  // (or, where they end first, the file's length) show that more lines
  // follow, which were not read.
  bool lines_left_unread = false;
};

inline constexpr const char* kRejectListName = "BADKEYS.LST";

// Fills `list` from home_dir + "BADKEYS.LST", read in pieces of at most
// kRejectListReadSize bytes. A missing file throws Failure. Returns 0 once
// the list is read; when `signals` has a request pending after a read, no
// further read is made, the file is closed and the signal's number is
// returned (the list is then incomplete).
inline constexpr std::size_t kRejectListReadSize = 4096;
[[nodiscard]] int LoadRejectList(FileSystem& files, const std::string& home_dir, RejectList& list,
                                 const Signals& signals);

// The same from the bytes of a whole file (for tests and fuzzing).
void ParseRejectList(std::string_view bytes, RejectList& list);

}  // namespace tamrix

#endif  // TAMRIX_BBS_REJECT_LIST_H_
