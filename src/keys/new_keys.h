// The search keys chosen for one record.

#ifndef TAMRIX_KEYS_NEW_KEYS_H_
#define TAMRIX_KEYS_NEW_KEYS_H_

#include <array>
#include <string_view>

namespace tamrix {

// A record holds up to six keys of up to 10 characters each.
constexpr int kKeyCount = 6;
constexpr int kKeyLength = 10;

// The keys chosen for one record, in slot order: 0 to 6 texts of 1 to 10
// characters. The views point into the chooser's word list.
struct NewKeys {
  int count = 0;
  std::array<std::string_view, kKeyCount> keys;
};

}  // namespace tamrix

#endif  // TAMRIX_KEYS_NEW_KEYS_H_
