// The process environment, looked up by exact, case-sensitive name.

#ifndef TAMRIX_PLATFORM_ENVIRONMENT_H_
#define TAMRIX_PLATFORM_ENVIRONMENT_H_

#include <string>
#include <string_view>

namespace tamrix {

class Environment {
 public:
  virtual ~Environment() = default;

  // The value of the variable, or the empty text when it is not set.
  virtual std::string Get(std::string_view name) const = 0;
};

}  // namespace tamrix

#endif  // TAMRIX_PLATFORM_ENVIRONMENT_H_
