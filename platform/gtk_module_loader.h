#pragma once

#include <string>

#include "platform/gtk_module_abi.h"

namespace korvane {

// Loads libkorvane-gtk.so and opens the display through it, once per
// process; later calls give the first answer. Returns null, with the reason
// in `whyNot`, when the module cannot be found or loaded or the display
// cannot be opened. A module once loaded stays: GTK cannot be unloaded.
//
// Where the module is looked for: the path in KORVANE_GTK_MODULE when that is
// set (and nowhere else then); otherwise the module built beside the program
// when the program runs from its build tree, else the installed module,
// found relative to the program's own directory (../lib/korvane).
const KorvaneGtkModule* LoadGtkModule(std::string& whyNot);

}  // namespace korvane
