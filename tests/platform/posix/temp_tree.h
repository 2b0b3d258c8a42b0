// A temporary directory tree for file-layer tests, removed with its
// contents at the end; with it the environment given as a map.

#ifndef TAMRIX_TESTS_PLATFORM_POSIX_TEMP_TREE_H_
#define TAMRIX_TESTS_PLATFORM_POSIX_TEMP_TREE_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "support/memory_terminal.h"

namespace tamrix {

class TempTree {
 public:
  TempTree() {
    char name[] = "/tmp/tamrix-files-XXXXXX";
    if (::mkdtemp(name) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    root_ = name;
  }
  ~TempTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& Root() const { return root_; }
  // The host path of `relative` ("a/b") under the root.
  std::string Path(std::string_view relative) const { return root_ + "/" + std::string(relative); }

  void Dir(std::string_view relative) const { std::filesystem::create_directories(Path(relative)); }
  void File(std::string_view relative, std::string_view bytes = "") const {
    std::ofstream out(Path(relative), std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << Path(relative);
  }
  // The bytes of the file, or "<missing>".
  std::string Read(std::string_view relative) const {
    std::ifstream in(Path(relative), std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Exists(std::string_view relative) const {
    std::error_code ignored;
    return std::filesystem::symlink_status(Path(relative), ignored).type() !=
           std::filesystem::file_type::not_found;
  }

 private:
  std::string root_;
};

}  // namespace tamrix

#endif  // TAMRIX_TESTS_PLATFORM_POSIX_TEMP_TREE_H_
