// Turns the bytes a terminal sends for key presses into keys as a DOS
// keyboard gives them: a key with a character is that character as one code
// page 437 byte; a key without one is two bytes, 0 and a scan code.
//
// Recognised: the function, cursor and editing keys in the forms common
// terminals send (ESC O P, ESC [ 11 ~ and ESC [ [ A for F1; ESC [ A and
// ESC O A for Up; modifier forms such as ESC [ 1 ; 5 A and ESC [ 3 ; 2 ~,
// whose modifiers are ignored); any other CSI or SS3 sequence is one key
// without a character (0, 0). ESC followed by another key is Alt and that
// key: one key without a character. A UTF-8 character is one key, its code
// page 437 code when it has one, else 0, 0; so is every byte that is not
// UTF-8. The NUL byte is Ctrl-@ (0, 3).
//
// Bytes are fed as they arrive. A key is taken only when no further byte
// could change it, so the keys never depend on how the input was split;
// what is held back (a lone ESC, part of a sequence or of a character)
// becomes keys when the caller says no more bytes are coming soon: a lone
// ESC is the key 27, anything else held is one key without a character.

#ifndef TAMRIX_PLATFORM_KEY_DECODER_H_
#define TAMRIX_PLATFORM_KEY_DECODER_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

namespace tamrix {

// DOS scan codes of the keys without a character.
namespace scan {
constexpr std::uint8_t kUnknown = 0;
constexpr std::uint8_t kCtrlAt = 3;
constexpr std::uint8_t kShiftTab = 15;
constexpr std::uint8_t kF1 = 59;  // F2-F10 follow: 60-68
constexpr std::uint8_t kHome = 71;
constexpr std::uint8_t kUp = 72;
constexpr std::uint8_t kPageUp = 73;
constexpr std::uint8_t kLeft = 75;
constexpr std::uint8_t kRight = 77;
constexpr std::uint8_t kEnd = 79;
constexpr std::uint8_t kDown = 80;
constexpr std::uint8_t kPageDown = 81;
constexpr std::uint8_t kInsert = 82;
constexpr std::uint8_t kDelete = 83;
constexpr std::uint8_t kF11 = 133;
constexpr std::uint8_t kF12 = 134;
}  // namespace scan

// The key without a character of a scan code: "\0" and the code.
std::string ScanKey(std::uint8_t scan_code);

class KeyDecoder {
 public:
  // Adds bytes and takes every key that they complete.
  void Feed(std::string_view bytes);

  // No more bytes are coming soon (the wait ran out, or the input ended):
  // whatever is held back becomes keys.
  void Expire();

  // Bytes are held back that more bytes could still turn into a key.
  bool Partial() const { return !held_.empty(); }

  bool HasKey() const { return !keys_.empty(); }

  // Adds a whole key, for a host that reads keys rather than bytes, and
  // tells how many keys wait.
  void Add(std::string key) { keys_.push_back(std::move(key)); }
  std::size_t Waiting() const { return keys_.size(); }

  // The oldest key taken, or the empty text when there is none.
  std::string Take();

 private:
  void Decode(bool expired);

  std::string held_;
  std::deque<std::string> keys_;
};

// Where the run's keys come from, the same on every host, each of which
// only reads its input raw and hands over what it read. Keys come from the
// terminal (a console on Windows) when standard input is one; else, with
// keys_from_stdin, from the bytes of standard input whatever it is, decoded
// as a terminal's; else no key ever comes. Once the input ends (the end of a
// script, a terminal that hung up, input that cannot be waited for), a key
// begun is taken as it stands and nothing more is read.
class KeySource : public KeyDecoder {
 public:
  KeySource() = default;
  KeySource(bool input_is_terminal, bool keys_from_stdin)
      : kind_(input_is_terminal ? Kind::kTerminal
              : keys_from_stdin ? Kind::kScript
                                : Kind::kNone) {}

  bool None() const { return kind_ == Kind::kNone; }
  bool Script() const { return kind_ == Kind::kScript; }
  // A source whose input has not ended.
  bool Reading() const { return kind_ != Kind::kNone && !ended_; }
  // The input ended, or cannot be read or waited for any more.
  void End() {
    ended_ = true;
    Expire();
  }

 private:
  enum class Kind { kNone, kTerminal, kScript };

  Kind kind_ = Kind::kNone;
  bool ended_ = false;
};

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_KEY_DECODER_H_
