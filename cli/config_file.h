#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvane {

// What the user's configuration file says: defaults for the options of
// `korvane quote` and named symbol lists. Options on the command line win.
//
//   [quote]
//   sites = yahoo,stockwatch,canoe
//   format = csv
//   fields = Symbol,Site,Last,Change
//
//   [lists]
//   portfolio = T:ABC Q:ABCD Z:AB
struct ConfigFile {
  std::vector<std::string> sites;  // in the order given
  std::string format;              // empty: not set
  std::vector<std::string> fields;
  std::map<std::string, std::vector<std::string>> lists;
  // Groups and keys the file holds that korvane does not know (a typo such
  // as "site =" or "[list]"), each a line naming the file and the name.
  std::vector<std::string> warnings;
};

// $XDG_CONFIG_HOME/korvane/korvane.conf, or ~/.config/korvane/korvane.conf.
std::string ConfigFilePath();

// Reads the file at `path`. A file that does not exist is an empty
// configuration; one that cannot be read or parsed, or that names an unknown
// site, gives nothing and sets `error` to a line naming the file and the
// fault. In a list, "#" starts a comment.
std::optional<ConfigFile> ReadConfigFile(const std::string& path, std::string& error);

// Replaces every "@name" among the symbols by the symbols of the named list.
// False, with `error` set, for a list the file does not have.
bool ExpandSymbolLists(std::vector<std::string>& symbols, const ConfigFile& config,
                       std::string& error);

}  // namespace korvane
