// Where the run's keys come from, and the keys that came, the same on every
// host: each host only reads its input raw and hands over what it read.
//
// Keys come from the terminal (a console on Windows) when standard input is
// one; else, with keys_from_stdin, from the bytes of standard input whatever
// it is, decoded as a terminal's; else no key ever comes. Once the input
// ends (the end of a script, a terminal that hung up, input that cannot be
// waited for), a key begun is taken as it stands and nothing more is read.

#ifndef TAMRIX_PLATFORM_KEY_SOURCE_H_
#define TAMRIX_PLATFORM_KEY_SOURCE_H_

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <utility>

#include "platform/key_decoder.h"

namespace tamrix {

class KeySource {
 public:
  KeySource() = default;
  KeySource(bool input_is_terminal, bool keys_from_stdin)
      : kind_(input_is_terminal ? Kind::kTerminal
              : keys_from_stdin ? Kind::kScript
                                : Kind::kNone) {}

  bool None() const { return kind_ == Kind::kNone; }
  bool Script() const { return kind_ == Kind::kScript; }
  // Whether the input is still to be read: a source whose input has not
  // ended.
  bool Reading() const { return kind_ != Kind::kNone && !ended_; }

  // Bytes read from the input.
  void Feed(std::string_view bytes) { decoder_.Feed(bytes); }
  // A whole key, from a host that reads keys rather than bytes.
  void Add(std::string key) { keys_.push_back(std::move(key)); }
  // The whole keys waiting.
  std::size_t Waiting() const { return keys_.size(); }
  // The input ended, or cannot be read or waited for any more.
  void End() {
    ended_ = true;
    decoder_.Expire();
  }

  // Bytes are held back that more bytes could still turn into a key; Expire
  // makes keys of them when no more are coming soon.
  bool Partial() const { return decoder_.Partial(); }
  void Expire() { decoder_.Expire(); }

  bool HasKey() const { return !keys_.empty() || decoder_.HasKey(); }
  // The oldest key, or the empty text when there is none.
  std::string Take() {
    if (keys_.empty()) return decoder_.Take();
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
  }

 private:
  enum class Kind { kNone, kTerminal, kScript };

  Kind kind_ = Kind::kNone;
  KeyDecoder decoder_;
  std::deque<std::string> keys_;  // whole keys, taken before the decoder's
  bool ended_ = false;
};

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_KEY_SOURCE_H_
