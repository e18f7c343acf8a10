#pragma once

#include <string>

namespace korvane::gtk {

// A modal box titled "Korvane" with the information or warning icon, the
// whole prompt (its line ends shown as line breaks) and an OK button.
// Returns when the box is closed; the main loop runs meanwhile, so pending
// events, calls from the host among them, are still dispatched.
void RunMessageBox(const std::string& prompt, bool warning);

}  // namespace korvane::gtk
