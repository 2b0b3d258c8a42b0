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

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/files.h"
#include "platform/signals.h"

namespace tamrix {

struct RejectList {
  static constexpr int kCapacity = 500;
  // No description yields a word longer than this, so a longer entry can
  // never match; it is counted but need not be kept whole.
  static constexpr std::size_t kLongestWord = 222;

  int count = 0;
  // Entries 1..count (index 0..count-1). An entry longer than kLongestWord
  // is kept as its first kLongestWord + 1 bytes, so it stays too long to
  // equal any word and its memory stays bounded.
  std::array<std::string, kCapacity> entries;

  // A line that was read ended in LF alone or in LF CR: DOS tools, which
  // need CR LF, would not see the lines this list holds. The two kinds are
  // also told apart, for the notice.
  bool lf_line_ends = false;
  bool lf_alone_line_ends = false;
  bool lf_cr_line_ends = false;

  // The list filled up and the bytes already read after its last line
  // (or, where they end first, the file's length) show that more lines
  // follow, which were not read.
  bool lines_left_unread = false;

  // True when one of entries 1..count equals `word` (same length, same bytes).
  // A word longer than kLongestWord is never contained. Uses the index when
  // it is current (see IndexRejectList), else scans the entries.
  inline bool Contains(std::string_view word) const;

  // Open-addressing hash of entries 1..indexed_count: each cell holds an
  // entry number, 0 for a free cell. Twice the capacity and a power of two,
  // so a probe sequence is short and always meets a free cell.
  static constexpr int kIndexSize = 1024;
  std::array<std::uint16_t, kIndexSize> index{};
  int indexed_count = -1;  // the count the index was built for; -1: none
  // Built with the index: bit min(length, 31) of lengths_by_first[b] is set
  // when an indexed entry of that length begins with the byte b (an empty
  // one counts as beginning with 0). A word whose bit is clear is in no
  // entry, found without hashing it.
  std::array<std::uint32_t, 256> lengths_by_first{};
};

inline constexpr const char* kRejectListName = "BADKEYS.LST";

// The bit of a text in RejectList::lengths_by_first[RejectFirstByte(text)].
constexpr std::uint32_t RejectLengthBit(std::string_view text) {
  return std::uint32_t{1} << (text.size() < 31 ? text.size() : 31);
}

constexpr unsigned char RejectFirstByte(std::string_view text) {
  return text.empty() ? 0 : static_cast<unsigned char>(text[0]);
}

// Contains without the filter of lengths_by_first.
bool RejectListLookUp(const RejectList& list, std::string_view word);

// Most words are told apart from every entry by their length and first
// byte alone, here, where the call is made.
inline bool RejectList::Contains(std::string_view word) const {
  if (indexed_count == count &&
      (lengths_by_first[RejectFirstByte(word)] & RejectLengthBit(word)) == 0) {
    return false;
  }
  return RejectListLookUp(*this, word);
}

// (Re)builds the index of `list` over entries 1..count. The loaders call it;
// a list filled by hand is scanned until it is called.
void IndexRejectList(RejectList& list);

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
