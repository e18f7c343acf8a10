#include "support/files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace korvane::testing_support {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Fixture(const std::string& relativePath) {
  // CTest names the folder; a test run by hand from the top of the tree
  // finds it too.
  const char* root = std::getenv("KORVANE_FIXTURES");
  const std::string path = std::string(root ? root : "tests/fixtures") + "/" + relativePath;
  if (!std::ifstream(path)) ADD_FAILURE() << "missing fixture " << path;
  return ReadFile(path);
}

}  // namespace korvane::testing_support
