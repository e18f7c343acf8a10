#pragma once

#include <string>
#include <string_view>

#include "sites/page_services.h"

namespace korvane::testing_support {

// Page services that go nowhere, for a processor whose pages nobody looks
// at. Header-only, so that the benchmarks can use it without the test
// support library.
class NoPages : public PageServices {
 public:
  std::string ProgramDirectory() override { return "/nowhere"; }
  void WriteTextFile(const std::string&, std::string_view) override {}
  void ShowInfoWindow() override {}
  void NavigateInfoWindow(const std::string&) override {}
};

}  // namespace korvane::testing_support
