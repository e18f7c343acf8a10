#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ports/log.h"

namespace korvane::testing_support {

// Records the warnings of the server's own code while it lives, instead of
// writing them out; one at a time.
class WarningRecorder {
 public:
  WarningRecorder() : previous_(SetWarningSink(&Record)) { Messages().clear(); }
  ~WarningRecorder() { SetWarningSink(previous_); }
  WarningRecorder(const WarningRecorder&) = delete;
  WarningRecorder& operator=(const WarningRecorder&) = delete;

  const std::vector<std::string>& messages() const { return Messages(); }

 private:
  static std::vector<std::string>& Messages() {
    static std::vector<std::string> messages;
    return messages;
  }
  static void Record(std::string_view message) { Messages().emplace_back(message); }

  WarningSink previous_;
};

}  // namespace korvane::testing_support
