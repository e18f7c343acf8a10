#include "platform/headless.h"

#include <cstdio>

namespace korvane {

void HeadlessMessageBox(const std::string& prompt, MessageIcon icon) {
  const char* kind = icon == MessageIcon::kWarning ? "warning" : "information";
  // One write, so that the box is not torn apart by other output.
  const std::string line = std::string("Korvane (") + kind + "): " + prompt + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace korvane
