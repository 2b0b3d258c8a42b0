#include "platform/key_decoder.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace tamrix {
namespace {

constexpr char kEsc = '\x1b';

// No key sequence is longer; a longer one is cut here and taken as one
// unknown key (so a stray sequence cannot make the decoder hold any amount).
constexpr std::size_t kMaxSequence = 32;

// A key found at the start of the held bytes, `length` bytes long; a length
// of 0 means that more bytes are needed to tell.
struct Parsed {
  std::size_t length = 0;
  std::string key;
};

Parsed Unknown(std::size_t length) { return {length, ScanKey(scan::kUnknown)}; }

// The first parameter of a sequence ("11" in "11;5"), 0 when absent.
int FirstParameter(std::string_view params) {
  int value = 0;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    value = std::min(value * 10 + (c - '0'), 10000);
  }
  return value;
}

// The key of "ESC [ n ~" (also the rxvt forms ending in $, ^ or @).
std::string NumberedKey(int n) {
  switch (n) {
    case 1:
    case 7:
      return ScanKey(scan::kHome);
    case 2:
      return ScanKey(scan::kInsert);
    case 3:
      return ScanKey(scan::kDelete);
    case 4:
    case 8:
      return ScanKey(scan::kEnd);
    case 5:
      return ScanKey(scan::kPageUp);
    case 6:
      return ScanKey(scan::kPageDown);
    case 23:
      return ScanKey(scan::kF11);
    case 24:
      return ScanKey(scan::kF12);
    default:
      break;
  }
  if (n >= 11 && n <= 15) return ScanKey(static_cast<std::uint8_t>(scan::kF1 + (n - 11)));
  if (n >= 17 && n <= 21) return ScanKey(static_cast<std::uint8_t>(scan::kF1 + 5 + (n - 17)));
  return ScanKey(scan::kUnknown);
}

// Keys named by a final letter, in both CSI and SS3 form, whatever the
// parameters (modifiers); 0 when the letter names none.
std::uint8_t LetterScanCode(char final) {
  switch (final) {
    case 'A':
    case 'a':
      return scan::kUp;
    case 'B':
    case 'b':
      return scan::kDown;
    case 'C':
    case 'c':
      return scan::kRight;
    case 'D':
    case 'd':
      return scan::kLeft;
    case 'H':
      return scan::kHome;
    case 'F':
      return scan::kEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<std::uint8_t>(scan::kF1 + (final - 'P'));
    default:
      return 0;
  }
}

std::string CsiKey(std::string_view params, char final) {
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    return NumberedKey(FirstParameter(params));
  }
  if (final == 'Z') return ScanKey(scan::kShiftTab);
  return ScanKey(LetterScanCode(final));
}

// SS3 keys: the letters above, and the application keypad's characters.
std::string Ss3Key(char final) {
  constexpr std::string_view kKeypad = "*+,-./0123456789";  // SS3 j to SS3 y
  if (final >= 'j' && final <= 'y') return std::string(1, kKeypad[final - 'j']);
  if (final == 'M') return "\r";
  if (final == 'X') return "=";
  return ScanKey(LetterScanCode(final));
}

// `b` starts with ESC [ or ESC O.
Parsed ParseSequence(std::string_view b, bool expired) {
  const bool csi = b[1] == '[';
  if (csi && b.size() > 2 && b[2] == '[') {  // the Linux console's F1-F5: ESC [ [ A to E
    if (b.size() == 3) return expired ? Unknown(3) : Parsed{};
    const char final = b[3];
    if (final >= 'A' && final <= 'E') {
      return {4, ScanKey(static_cast<std::uint8_t>(scan::kF1 + (final - 'A')))};
    }
    return Unknown(final >= 0x20 && final < 0x7F ? 4 : 3);
  }
  const std::size_t limit = std::min(b.size(), kMaxSequence);
  std::size_t i = 2;
  while (i < limit && b[i] >= 0x30 && b[i] <= 0x3F) ++i;
  const std::string_view params = b.substr(2, i - 2);
  const std::size_t params_end = i;
  while (i < limit && b[i] >= 0x20 && b[i] <= 0x2F && b[i] != '$') ++i;
  if (i == limit) {
    if (limit == kMaxSequence) return Unknown(limit);
    return expired ? Unknown(b.size()) : Parsed{};
  }
  const char final = b[i];
  if (final != '$' && (final < 0x40 || final > 0x7E)) return Unknown(i);  // cut short
  // Intermediate bytes and private parameters ("<", "=", ">", "?") make no key.
  if (i != params_end || (!params.empty() && params[0] >= '<')) return Unknown(i + 1);
  return {i + 1, csi ? CsiKey(params, final) : Ss3Key(final)};
}

Parsed ParseKey(std::string_view b, bool expired, bool alt_allowed) {
  if (b[0] == kEsc) {
    if (b.size() == 1) return expired ? Parsed{1, std::string(1, kEsc)} : Parsed{};
    if (b[1] == '[' || b[1] == 'O') return ParseSequence(b, expired);
    if (!alt_allowed) return {1, std::string(1, kEsc)};
    // Alt and a key: one key without a character (a key that has none
    // keeps its own scan code).
    Parsed inner = ParseKey(b.substr(1), expired, false);
    if (inner.length == 0) return inner;
    if (inner.key.size() != 2) inner.key = ScanKey(scan::kUnknown);
    return {inner.length + 1, std::move(inner.key)};
  }
  if (b[0] == '\0') return {1, ScanKey(scan::kCtrlAt)};
  const Utf8Char c = DecodeUtf8(b);
  switch (c.status) {
    case Utf8Char::Status::kValid: {
      if (c.code_point < 0x80) return {1, std::string(1, b[0])};
      const int code = Cp437FromCodePoint(c.code_point);
      if (code < 0) return Unknown(static_cast<std::size_t>(c.length));
      return {static_cast<std::size_t>(c.length), std::string(1, static_cast<char>(code))};
    }
    case Utf8Char::Status::kIncomplete:
      return expired ? Unknown(static_cast<std::size_t>(c.length)) : Parsed{};
    case Utf8Char::Status::kInvalid:
      break;
  }
  return Unknown(static_cast<std::size_t>(c.length));
}

}  // namespace

std::string ScanKey(std::uint8_t scan_code) {
  return std::string{'\0', static_cast<char>(scan_code)};
}

void KeyDecoder::Feed(std::string_view bytes) {
  held_.append(bytes);
  Decode(false);
}

void KeyDecoder::Expire() { Decode(true); }

std::string KeyDecoder::Take() {
  if (keys_.empty()) return "";
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return key;
}

void KeyDecoder::Decode(bool expired) {
  std::size_t start = 0;
  while (start < held_.size()) {
    Parsed parsed = ParseKey(std::string_view(held_).substr(start), expired, true);
    if (parsed.length == 0) break;
    keys_.push_back(std::move(parsed.key));
    start += parsed.length;
  }
  held_.erase(0, start);
}

}  // namespace tamrix
