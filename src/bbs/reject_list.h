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

class RejectList {
 public:
  static constexpr int kCapacity = 500;
  // No description yields a word longer than this, so a longer entry can
  // never match; it is counted but need not be kept whole.
  static constexpr std::size_t kLongestWord = 222;

  // Entries 0..Count()-1. One longer than kLongestWord is kept as its first
  // kLongestWord + 1 bytes: too long to equal any word, its memory bounded.
  int Count() const { return count_; }
  const std::string& Entry(int i) const { return entries_[static_cast<std::size_t>(i)]; }
  // Appends an entry (with room for one) and indexes it. The entries change
  // only here and in Clear (which empties the list, its flags and index),
  // so the index always holds them all.
  void Add(std::string_view line);
  void Clear();
  // True when one of the entries equals `word` (same length, same bytes).
  // A word longer than kLongestWord is never contained.
  inline bool Contains(std::string_view word) const;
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
  // Open-addressing hash of the entries: each cell holds an entry number, 0
  // for a free cell. Twice the capacity and a power of two, so a probe
  // sequence is short and always meets a free cell.
  static constexpr int kIndexSize = 1024;

 private:
  bool LookUp(std::string_view word) const;  // the index alone
  int count_ = 0;
  std::array<std::string, kCapacity> entries_;
  std::array<std::uint16_t, kIndexSize> index_{};
  // Bit min(length, 31) of lengths_by_first_[b] is set when an entry of that
  // length begins with the byte b (an empty one: with 0). A word whose bit is
  // clear is in no entry, found without hashing it.
  std::array<std::uint32_t, 256> lengths_by_first_{};
};

inline constexpr const char* kRejectListName = "BADKEYS.LST";

// The bit of a text in lengths_by_first_[RejectFirstByte(text)].
constexpr std::uint32_t RejectLengthBit(std::string_view text) {
  return std::uint32_t{1} << (text.size() < 31 ? text.size() : 31);
}

constexpr unsigned char RejectFirstByte(std::string_view text) {
  return text.empty() ? 0 : static_cast<unsigned char>(text[0]);
}

// Most words are told apart from every entry by their length and first
// byte alone, here, where the call is made; the rest by the index.
inline bool RejectList::Contains(std::string_view word) const {
  if ((lengths_by_first_[RejectFirstByte(word)] & RejectLengthBit(word)) == 0) return false;
  return LookUp(word);
}

// Contains by a scan of every entry: the definition the index is held to.
bool RejectListScan(const RejectList& list, std::string_view word);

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
