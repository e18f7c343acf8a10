#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quotes/site_description.h"

typedef struct _GKeyFile GKeyFile;

namespace korvane {

// One `[site NAME]` group of a file: its description, or the error that a
// run naming the site reports ("FILE: [site NAME] key url: ...").
struct DescribedSiteEntry {
  std::string name;
  std::optional<SiteDescription> site;
  std::string error;
};

// The described sites of one file. A broken group spoils only its own
// entry: a run that does not name it is not held up.
struct SiteDescriptions {
  std::vector<DescribedSiteEntry> entries;  // in the order of the file

  const DescribedSiteEntry* Find(std::string_view name) const;
};

// The groups `[site NAME]` of a loaded key file. `path` names the file in
// the errors.
SiteDescriptions ReadSiteDescriptions(GKeyFile* file, const std::string& path,
                                      const DescriptionContext& context);

// The same from the file's text; none, with `error` set to GLib's reason,
// when the text is no key file at all.
std::optional<SiteDescriptions> ParseSiteDescriptions(std::string_view text,
                                                      const std::string& path,
                                                      const DescriptionContext& context,
                                                      std::string& error);

// The described sites of the file at `path`, read afresh, in the world of
// SystemDescriptionContext. A file that does not exist has none; one that
// cannot be read or is no key file gives none, with `error` set to a line
// naming the file and GLib's reason.
std::optional<SiteDescriptions> LoadSiteDescriptions(const std::string& path, std::string& error);

// The world a description of the file at `path` is read in: the process's
// environment, key files checked as below (a relative path is taken from
// the file's folder, "~/" from the home folder), the system's zone data,
// and whether the file itself is readable by group or others.
DescriptionContext SystemDescriptionContext(const std::string& path);

// The first line of a key file, or why it is refused: anything but a
// regular file of this user, a file with any group or other permission bit,
// a file that cannot be read.
KeyFileReading ReadKeyFile(const std::string& path);

// Whether GLib knows the IANA zone `name` from the system's zone data.
bool IsKnownTimeZone(const std::string& name);

}  // namespace korvane
