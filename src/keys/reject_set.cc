#include "keys/reject_set.h"

namespace tamrix {
namespace {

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

}  // namespace tamrix
