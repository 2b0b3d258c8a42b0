#include "keys/reject_set.h"

namespace tamrix {
namespace {

// A hash of the text by its length and its first, middle and last bytes:
// words that share all four are rare, and the probes go on past them.
std::uint32_t Hash(std::string_view text) {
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
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

constexpr std::uint32_t kIndexMask = RejectSet::kIndexSize - 1;
static_assert((RejectSet::kIndexSize & kIndexMask) == 0, "index size is a power of two");
static_assert(RejectSet::kIndexSize > RejectSet::kCapacity, "the index always has a free cell");

}  // namespace

void RejectSet::Clear() {
  for (int i = 0; i < count_; ++i) entries_[static_cast<std::size_t>(i)].clear();
  count_ = 0;
  index_.fill(0);
  lengths_by_first_.fill(0);
}

void RejectSet::Add(std::string_view text) {
  if (count_ == kCapacity) return;
  std::string& entry = entries_[static_cast<std::size_t>(count_++)];
  entry.assign(text.substr(0, kLongestWord + 1));
  std::uint32_t cell = Hash(entry) & kIndexMask;
  while (index_[cell] != 0) {
    // An earlier equal entry already gives the verdict.
    if (entries_[index_[cell] - 1u] == entry) return;
    cell = (cell + 1) & kIndexMask;
  }
  index_[cell] = static_cast<std::uint16_t>(count_);
  lengths_by_first_[FirstByte(entry)] |= LengthBit(entry);
}

bool RejectSet::LookUp(std::string_view word) const {
  if (word.size() > kLongestWord) return false;
  std::uint32_t cell = Hash(word) & kIndexMask;
  while (index_[cell] != 0) {
    if (SameText(entries_[index_[cell] - 1u], word)) return true;
    cell = (cell + 1) & kIndexMask;
  }
  return false;
}

}  // namespace tamrix
