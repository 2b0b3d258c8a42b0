#include "base/failure.h"

namespace tamrix {

Failure Failure::Cannot(std::string_view subject, std::string_view operation,
                        std::string_view host_path, std::string_view what) {
  std::string cause;
  cause.append(subject).append(": cannot ").append(operation).append(" ");
  cause.append(ShownPath(host_path)).append(": ").append(what);
  return Failure(cause);
}

std::string ShownPath(std::string_view path) {
  const bool blank_ends = path.ends_with(' ') || path.find(" \\") != std::string_view::npos ||
                          path.find(" /") != std::string_view::npos;
  return blank_ends ? std::string("\"").append(path).append("\"") : std::string(path);
}

}  // namespace tamrix
