#include "base/failure.h"

namespace tamrix {

Failure Failure::Cannot(std::string_view subject, std::string_view operation,
                        std::string_view host_path, std::string_view what) {
  std::string cause;
  cause.reserve(subject.size() + operation.size() + host_path.size() + what.size() + 12);
  cause.append(subject).append(": cannot ").append(operation).append(" ");
  cause.append(host_path).append(": ").append(what);
  return Failure(cause);
}

}  // namespace tamrix
