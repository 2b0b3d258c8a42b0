// What every fuzz target uses: an invariant that does not hold ends the
// process at once, so that the fuzzer keeps the input that broke it.

#ifndef TAMRIX_FUZZ_FUZZ_CHECK_H_
#define TAMRIX_FUZZ_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tamrix {

// Aborts, naming the problem, unless `problem` is empty.
inline void Require(const std::string& problem) {
  if (problem.empty()) return;
  std::fprintf(stderr, "invariant broken: %s\n", problem.c_str());
  std::abort();
}

// Aborts, naming `what`, unless `holds`.
inline void Require(bool holds, const char* what) {
  if (!holds) Require(std::string(what));
}

}  // namespace tamrix

#endif  // TAMRIX_FUZZ_FUZZ_CHECK_H_
