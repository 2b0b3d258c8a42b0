// The words that never become search keys: at most 500 entries, each an
// exact text (the reader of the sysop's list upper-cases them). A word is
// rejected when it equals an entry: same length, same bytes.

#ifndef TAMRIX_KEYS_REJECT_SET_H_
#define TAMRIX_KEYS_REJECT_SET_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tamrix {

class RejectSet {
 public:
  static constexpr int kCapacity = 500;
  // No description yields a word longer than this, so a longer entry can
  // never match; it is counted but need not be kept whole.
  static constexpr std::size_t kLongestWord = 222;

  // Entries 0..Count()-1, in the order they were added. One longer than
  // kLongestWord is kept as its first kLongestWord + 1 bytes: too long to
  // equal any word, its memory bounded.
  int Count() const { return count_; }
  const std::string& Entry(int i) const { return entries_[static_cast<std::size_t>(i)]; }
  // Appends an entry (with room for one) and indexes it. The entries change
  // only here and in Clear (which empties the set and its index), so the
  // index always holds them all.
  void Add(std::string_view text);
  void Clear();
  // True when one of the entries equals `word`.
  inline bool Contains(std::string_view word) const;

  // Open-addressing hash of the entries: each cell holds an entry number, 0
  // for a free cell. Twice the capacity and a power of two, so a probe
  // sequence is short and always meets a free cell.
  static constexpr int kIndexSize = 1024;

 private:
  // The bit of a text in lengths_by_first_[FirstByte(text)].
  static constexpr std::uint32_t LengthBit(std::string_view text) {
    return std::uint32_t{1} << (text.size() < 31 ? text.size() : 31);
  }
  static constexpr unsigned char FirstByte(std::string_view text) {
    return text.empty() ? 0 : static_cast<unsigned char>(text[0]);
  }
  // A hash of the text by its length and its first, middle and last bytes:
  // words that share all four are rare, and the probes go on past them.
  static constexpr std::uint32_t Hash(std::string_view text) {
    const std::size_t n = text.size();
    std::uint64_t h = n;
    if (n > 0) {
      const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
      h |= std::uint64_t{byte(0)} << 8 | std::uint64_t{byte(n / 2)} << 16 |
           std::uint64_t{byte(n - 1)} << 24;
    }
    h *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::uint32_t>(h >> 32);
  }
  // a == b for the short texts of a reject list, without a library call.
  static constexpr bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a[i] != b[i]) return false;
    }
    return true;
  }
  // The index alone; inlined, as Contains is.
  bool LookUp(std::string_view word) const {
    if (word.size() > kLongestWord) return false;
    for (std::uint32_t cell = Hash(word) & (kIndexSize - 1); index_[cell] != 0;
         cell = (cell + 1) & (kIndexSize - 1)) {
      if (SameText(entries_[index_[cell] - 1u], word)) return true;
    }
    return false;
  }

  int count_ = 0;
  std::array<std::string, kCapacity> entries_;
  std::array<std::uint16_t, kIndexSize> index_{};
  // Bit min(length, 31) of lengths_by_first_[b] is set when an entry of that
  // length begins with the byte b (an empty one: with 0). A word whose bit is
  // clear is in no entry, found without hashing it.
  std::array<std::uint32_t, 256> lengths_by_first_{};
};

// Most words are told apart from every entry by their length and first
// byte alone, here, where the call is made; the rest by the index.
inline bool RejectSet::Contains(std::string_view word) const {
  return (lengths_by_first_[FirstByte(word)] & LengthBit(word)) != 0 && LookUp(word);
}

}  // namespace tamrix

#endif  // TAMRIX_KEYS_REJECT_SET_H_
