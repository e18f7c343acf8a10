#pragma once

#include <string>

// Checks of an installed tree as a person meets it, shared by the tree that
// `cmake --install` lays out under a prefix and by the unpacked Debian
// package (its usr/). `prefix` holds bin/, libexec/ and share/.

namespace korvane::e2e {

// A private bus whose one service directory is the tree's starts the tree's
// korvane-server, which runs the tree's worker and quotes the demo site
// (`demoSite`, a korvane-demo-site) to the tree's korvane --bus.
void ExpectTheBusRunsTheInstalledServer(const std::string& prefix, const std::string& demoSite);

// The tree's korvane finds the window module from where it is itself: the
// module opens the display (and says why it cannot), which it could not do
// if it was not found.
void ExpectTheCommandFindsItsWindowModule(const std::string& prefix);

// `man -l` renders the page of each program, share/man/man1/<program>.1
// followed by `suffix` (".gz" for a compressed one).
void ExpectEveryManualPageRenders(const std::string& prefix, const std::string& suffix);

}  // namespace korvane::e2e
