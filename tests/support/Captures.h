#pragma once
// The real receiver captures kept in tests/data/captures. A capture that is
// missing or unreadable fails the test that reads it, never skips it.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace qor32::test {

inline std::string CapturePath(const std::string& name) {
  return std::string(QOR32_CAPTURES_DIR) + "/" + name;
}

// The whole file, comment lines included.
inline std::string ReadCapture(const std::string& name) {
  const std::string path = CapturePath(name);
  std::ifstream file(path, std::ios::binary);
  if (!file) ADD_FAILURE() << "missing capture " << path;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

}  // namespace qor32::test
