#pragma once

#include <string>
#include <string_view>

namespace korvane {

// The program's own directory is its cache directory under the XDG rules:
// $XDG_CACHE_HOME/korvane, or ~/.cache/korvane when that variable is unset,
// empty or not an absolute path. A missing directory (and its missing
// parents) is created with mode 0700; an existing one of this user with a
// looser mode is set to 0700. If it cannot be created or made private the
// path is still returned, with a warning, and writing into it fails.
std::string ProgramDirectory();

// A directory of one process's own under the program's directory, so that
// the page files of one host of the server are never another's: made with
// mode 0700 when its path is first asked for, and removed with the files
// in it when this goes. The command keeps the program's directory itself.
class PrivateDirectory {
 public:
  PrivateDirectory() = default;
  ~PrivateDirectory();

  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;

  // Its path. When it cannot be made, warns and raises Error (invalid
  // argument): the page is then not written, rather than written where
  // another host's would be.
  std::string Path();

 private:
  std::string path_;
};

// Replaces the file at `path` with one holding `content` as it stands: a new
// file of mode 0600 is written whole beside it and renamed over it, so a
// symbolic link at `path` is replaced, never followed, and a reader never
// sees half a file. The directory must be a real directory (no link) of
// this user. Anything else logs a warning and raises Error (invalid
// argument) naming the path and the reason.
void WriteTextFile(const std::string& path, std::string_view content);

}  // namespace korvane
