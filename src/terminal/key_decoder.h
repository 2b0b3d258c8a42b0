// Turns the bytes a terminal sends for key presses into keys as the pass
// reads them (P, Space, another key). Every key is taken whole, so that no
// byte of a longer key is ever read as a key of its own (F1's ESC O P is
// never a P): the function, cursor and editing keys in the forms common
// terminals send (ESC O P, ESC [ 11 ~ and ESC [ [ A for F1; ESC [ A for Up;
// modifier forms such as ESC [ 1 ; 5 A), any other CSI or SS3 sequence, ESC
// followed by another key (Alt and that key), a UTF-8 character, and each
// byte that is not UTF-8.
//
// Bytes are fed as they arrive. A key is taken only when no further byte
// could change it, so the keys never depend on how the input was split;
// what is held back (a lone ESC, part of a sequence or of a character)
// becomes one key when the caller says no more bytes are coming soon.

#ifndef TAMRIX_TERMINAL_KEY_DECODER_H_
#define TAMRIX_TERMINAL_KEY_DECODER_H_

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "base/cell_grid.h"

namespace tamrix {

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
  void Add(Key key) { keys_.push_back(key); }
  std::size_t Waiting() const { return keys_.size(); }

  // The oldest key taken, or kNone when there is none.
  Key Take();

 private:
  void Decode(bool expired);

  std::string held_;
  std::deque<Key> keys_;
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

#endif  // TAMRIX_TERMINAL_KEY_DECODER_H_
