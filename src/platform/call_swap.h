// A test's replacement of one entry of a host's call table.

#ifndef TAMRIX_PLATFORM_CALL_SWAP_H_
#define TAMRIX_PLATFORM_CALL_SWAP_H_

#include <type_traits>

namespace tamrix {

// Puts `replacement` in the table entry `entry` until the end of the scope,
// then the entry it found back.
template <typename Entry>
class CallSwap {
 public:
  CallSwap(Entry& entry, std::type_identity_t<Entry> replacement) : entry_(entry), found_(entry) {
    entry_ = replacement;
  }
  ~CallSwap() { entry_ = found_; }
  CallSwap(const CallSwap&) = delete;
  CallSwap& operator=(const CallSwap&) = delete;

 private:
  Entry& entry_;
  const Entry found_;
};

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_CALL_SWAP_H_
