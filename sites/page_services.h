#pragma once

#include <string>
#include <string_view>

namespace korvane {

// What the Stockwatch processor needs to show a reply that holds no quotes:
// the program directory, a file, and the process-wide page window.
class PageServices {
 public:
  virtual ~PageServices() = default;
  virtual std::string ProgramDirectory() = 0;
  // Creates or empties the file and writes `content`; raises Error on failure.
  virtual void WriteTextFile(const std::string& path, std::string_view content) = 0;
  // The shared page window, created and loaded on first use.
  virtual void ShowInfoWindow() = 0;
  virtual void NavigateInfoWindow(const std::string& path) = 0;
};

}  // namespace korvane
