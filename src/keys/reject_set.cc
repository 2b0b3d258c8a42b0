#include "keys/reject_set.h"

#include <cstring>

namespace tamrix {
namespace {

std::uint64_t Load8(const char* p) {
  std::uint64_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return bytes;
}

std::uint32_t Load4(const char* p) {
  std::uint32_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return bytes;
}

// A hash of the whole text that reads it eight bytes at a time (four, or
// one at a time, when it is shorter), the last eight by an overlapping load,
// so that a word of up to 16 characters costs no loop.
std::uint32_t Hash(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::uint64_t a = 0;
  std::uint64_t b = 0;
  if (n >= 8) {
    for (std::size_t i = 8; i + 8 < n; i += 8) a = (a ^ Load8(p + i)) * 0x9E3779B97F4A7C15ull;
    a ^= Load8(p);
    b = Load8(p + n - 8);
  } else if (n >= 4) {
    a = Load4(p);
    b = Load4(p + n - 4);
  } else if (n > 0) {
    a = static_cast<std::uint8_t>(p[0]) | static_cast<std::uint8_t>(p[n / 2]) << 8 |
        static_cast<std::uint8_t>(p[n - 1]) << 16;
  }
  std::uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xC2B2AE3D27D4EB4Full) ^ n;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return static_cast<std::uint32_t>(h);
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
    if (entries_[index_[cell] - 1u] == word) return true;
    cell = (cell + 1) & kIndexMask;
  }
  return false;
}

bool RejectSetScan(const RejectSet& set, std::string_view word) {
  if (word.size() > RejectSet::kLongestWord) return false;
  for (int i = 0; i < set.Count(); ++i) {
    if (set.Entry(i) == word) return true;
  }
  return false;
}

}  // namespace tamrix
