#pragma once

#include <string>

#include "ports/platform.h"

namespace korvane {

// The forms of the window and the message box for a process without a
// display. A desktop platform that finds no display at run time falls back
// to these.

// Shows nothing. The callers still write their page files before they show
// or navigate, so the pages can be read from the program's directory.
class HeadlessPageWindow final : public PageWindow {
 public:
  void Show() override {}
  void Hide() override {}
  void Navigate(const std::string&) override {}
};

// Writes the title, the kind of box and its whole text to standard error and
// returns at once, as if OK had been pressed.
void HeadlessMessageBox(const std::string& prompt, MessageIcon icon);

}  // namespace korvane
