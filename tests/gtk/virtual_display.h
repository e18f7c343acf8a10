#pragma once

#include <gio/gio.h>

#include <string>

#include "bus/glib_ptr.h"

namespace korvane::testing_support {

// A virtual X display (Xvfb) for one test program, on a display number that
// the server picks itself among the free ones. Ready when constructed:
// Name() then gives ":N", or is empty when Xvfb could not start.
class VirtualDisplay {
 public:
  VirtualDisplay();
  ~VirtualDisplay();
  VirtualDisplay(const VirtualDisplay&) = delete;
  VirtualDisplay& operator=(const VirtualDisplay&) = delete;

  const std::string& Name() const { return name_; }

 private:
  GObjectPtr<GSubprocess> server_;
  std::string name_;
};

}  // namespace korvane::testing_support
