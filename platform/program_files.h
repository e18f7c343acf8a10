#pragma once

#include <string>
#include <string_view>

namespace korvane {

// The program's own directory is its cache directory under the XDG rules:
// $XDG_CACHE_HOME/korvane, or ~/.cache/korvane when that variable is unset,
// empty or not an absolute path. A missing directory (and its missing
// parents) is created with mode 0700; an existing one is left as it is. If it
// cannot be created the path is still returned, and writing into it fails.
std::string ProgramDirectory();

// Creates or empties the file at `path` and writes `content` as it stands.
// Raises Error (invalid argument) when the file cannot be opened or written.
void WriteTextFile(const std::string& path, std::string_view content);

}  // namespace korvane
