// What a call throws, for tests that compare the cause a failure carries.

#ifndef TAMRIX_TESTS_SUPPORT_FAILURE_OF_H_
#define TAMRIX_TESTS_SUPPORT_FAILURE_OF_H_

#include <string>

#include "base/failure.h"

namespace tamrix {

// The cause of the Failure that `action` throws, or "" when it throws none.
template <typename Action>
std::string FailureOf(Action&& action) {
  try {
    action();
  } catch (const Failure& failure) {
    return failure.what();
  }
  return "";
}

}  // namespace tamrix

#endif  // TAMRIX_TESTS_SUPPORT_FAILURE_OF_H_
