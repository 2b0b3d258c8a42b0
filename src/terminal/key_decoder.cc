#include "terminal/key_decoder.h"

#include <algorithm>
#include <utility>

#include "terminal/utf8.h"

namespace tamrix {
namespace {

constexpr char kEsc = '\x1b';

// No key sequence is longer; a longer one is cut here and taken as one key
// (so a stray sequence cannot make the decoder hold any amount).
constexpr std::size_t kMaxSequence = 32;

// The length of the key at the start of the held bytes; 0 when more bytes
// are needed to tell.
using Length = std::size_t;

// `b` starts with ESC [ or ESC O.
Length SequenceLength(std::string_view b, bool expired) {
  if (b[1] == '[' && b.size() > 2 && b[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A
    if (b.size() == 3) return expired ? 3 : 0;
    return b[3] >= 0x20 && b[3] < 0x7F ? 4 : 3;
  }
  // Parameter bytes, then intermediate bytes, then the final byte.
  const std::size_t limit = std::min(b.size(), kMaxSequence);
  std::size_t i = 2;
  while (i < limit && b[i] >= 0x30 && b[i] <= 0x3F) ++i;
  while (i < limit && b[i] >= 0x20 && b[i] <= 0x2F && b[i] != '$') ++i;
  if (i == limit) return limit == kMaxSequence ? limit : expired ? b.size() : 0;
  const char final = b[i];
  return final == '$' || (final >= 0x40 && final <= 0x7E) ? i + 1 : i;  // else cut short
}

// The key at the start of `b` and its length.
std::pair<Length, Key> ParseKey(std::string_view b, bool expired, bool alt_allowed) {
  if (b[0] == kEsc) {
    if (b.size() == 1) return {expired ? 1 : 0, Key::kOther};
    if (b[1] == '[' || b[1] == 'O') return {SequenceLength(b, expired), Key::kOther};
    if (!alt_allowed) return {1, Key::kOther};
    // Alt and a key.
    const Length inner = ParseKey(b.substr(1), expired, false).first;
    return {inner == 0 ? 0 : inner + 1, Key::kOther};
  }
  const Utf8Char c = DecodeUtf8(b);
  const auto length = static_cast<Length>(c.length);
  if (c.status == Utf8Char::Status::kIncomplete) return {expired ? length : 0, Key::kOther};
  return {length, length == 1 ? KeyOfCharacter(b[0]) : Key::kOther};
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
  held_.append(bytes);
  Decode(false);
}

void KeyDecoder::Expire() { Decode(true); }

Key KeyDecoder::Take() {
  if (keys_.empty()) return Key::kNone;
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

void KeyDecoder::Decode(bool expired) {
  std::size_t start = 0;
  while (start < held_.size()) {
    const auto [length, key] = ParseKey(std::string_view(held_).substr(start), expired, true);
    if (length == 0) break;
    keys_.push_back(key);
    start += length;
  }
  held_.erase(0, start);
}

}  // namespace tamrix
