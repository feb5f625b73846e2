#pragma once
// A folder of the test's own under gtest's temporary folder, removed with
// everything in it at the end.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <stdlib.h>

namespace qor32::test {

class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "qor32") {
    std::string pattern = testing::TempDir() + prefix + "-XXXXXX";
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace qor32::test
