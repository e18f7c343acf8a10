#pragma once

#include <string>

namespace korvane::testing_support {

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// The content of a fixture under tests/fixtures ("canoe/full_quote.htm");
// fails the test when there is none.
std::string Fixture(const std::string& relativePath);

}  // namespace korvane::testing_support
