#include "platform/site_descriptions.h"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/file_descriptor.h"

namespace korvane {
namespace {

constexpr std::string_view kGroupPrefix = "site ";
constexpr std::size_t kMaxKeyFileBytes = 4096;

using KeyFilePtr = std::unique_ptr<GKeyFile, decltype(&g_key_file_free)>;

struct Strings {
  gchar** items = nullptr;
  ~Strings() { g_strfreev(items); }
};

// A name from the file as a message shows it: GLib takes group and key
// names that are not UTF-8, and a line break would split the message.
std::string Shown(std::string_view text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string shown(valid);
  g_free(valid);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return shown;
}

std::string Location(const std::string& path, std::string_view name) {
  return Shown(path) + ": [site " + Shown(name) + "]";
}

std::string ErrorText(const std::string& path, std::string_view name,
                      const DescriptionFault& fault) {
  if (fault.key.empty()) return Location(path, name) + ": " + Shown(fault.reason);
  return Location(path, name) + " key " + Shown(fault.key) + ": " + Shown(fault.reason);
}

DescribedSiteEntry ReadGroup(GKeyFile* file, const char* group, std::string_view name,
                             const std::string& path, const DescriptionContext& context) {
  DescribedSiteEntry entry{std::string(name), std::nullopt, {}};
  Strings keys;
  keys.items = g_key_file_get_keys(file, group, nullptr, nullptr);
  std::vector<DescriptionEntry> values;
  for (gchar** key = keys.items; key != nullptr && *key != nullptr; ++key) {
    GError* failure = nullptr;
    gchar* value = g_key_file_get_string(file, group, *key, &failure);
    if (value == nullptr) {
      entry.error = ErrorText(path, name, {*key, failure ? failure->message : "cannot be read"});
      g_clear_error(&failure);
      return entry;
    }
    values.push_back({*key, value});
    g_free(value);
  }
  DescriptionResult result = ReadSiteDescription(name, values, context);
  if (auto* site = std::get_if<SiteDescription>(&result)) {
    entry.site = std::move(*site);
  } else {
    entry.error = ErrorText(path, name, std::get<DescriptionFault>(result));
  }
  return entry;
}

std::string Folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string ResolvedKeyPath(const std::string& descriptionsPath, const std::string& keyPath) {
  if (keyPath.starts_with('/')) return keyPath;
  if (keyPath.starts_with("~/")) return std::string(g_get_home_dir()) + keyPath.substr(1);
  return Folder(descriptionsPath) + "/" + keyPath;
}

}  // namespace

const DescribedSiteEntry* SiteDescriptions::Find(std::string_view name) const {
  for (const DescribedSiteEntry& entry : entries)
    if (entry.name == name) return &entry;
  return nullptr;
}

SiteDescriptions ReadSiteDescriptions(GKeyFile* file, const std::string& path,
                                      const DescriptionContext& context) {
  SiteDescriptions sites;
  Strings groups;
  groups.items = g_key_file_get_groups(file, nullptr);
  for (gchar** group = groups.items; group != nullptr && *group != nullptr; ++group) {
    const std::string_view title = *group;
    if (!title.starts_with(kGroupPrefix)) continue;
    std::string_view name = title.substr(kGroupPrefix.size());
    while (!name.empty() && name.front() == ' ')
      name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ')
      name.remove_suffix(1);
    sites.entries.push_back(ReadGroup(file, *group, name, path, context));
  }
  return sites;
}

std::optional<SiteDescriptions> ParseSiteDescriptions(std::string_view text,
                                                      const std::string& path,
                                                      const DescriptionContext& context,
                                                      std::string& error) {
  KeyFilePtr file(g_key_file_new(), g_key_file_free);
  GError* failure = nullptr;
  if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, &failure)) {
    error = path + ": " + (failure ? failure->message : "not a key file");
    g_clear_error(&failure);
    return std::nullopt;
  }
  return ReadSiteDescriptions(file.get(), path, context);
}

std::optional<SiteDescriptions> LoadSiteDescriptions(const std::string& path, std::string& error) {
  if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return SiteDescriptions{};
  KeyFilePtr file(g_key_file_new(), g_key_file_free);
  GError* failure = nullptr;
  if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, &failure)) {
    error = Shown(path) + ": " + (failure ? failure->message : "cannot be read");
    g_clear_error(&failure);
    return std::nullopt;
  }
  return ReadSiteDescriptions(file.get(), path, SystemDescriptionContext(path));
}

DescriptionContext SystemDescriptionContext(const std::string& path) {
  DescriptionContext context;
  context.environment = [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  context.readKeyFile = [path](const std::string& keyPath) {
    return ReadKeyFile(ResolvedKeyPath(path, keyPath));
  };
  context.knownZone = IsKnownTimeZone;
  struct stat status {};
  context.descriptionsReadableByOthers =
      ::stat(path.c_str(), &status) == 0 && (status.st_mode & (S_IRGRP | S_IROTH)) != 0;
  return context;
}

KeyFileReading ReadKeyFile(const std::string& path) {
  // Opened first and checked through the descriptor, so that the file
  // checked is the file read.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.IsOpen()) return {std::nullopt, std::string("cannot be read: ") + std::strerror(errno)};
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0)
    return {std::nullopt, std::string("cannot be read: ") + std::strerror(errno)};
  if (!S_ISREG(status.st_mode)) return {std::nullopt, "is not a regular file"};
  if (status.st_uid != ::geteuid()) return {std::nullopt, "belongs to another user"};
  if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
    return {std::nullopt, "has group or other permissions (chmod go-rwx it)"};
  std::string text(kMaxKeyFileBytes, '\0');
  std::size_t filled = 0;
  while (filled < text.size()) {
    const ssize_t n = ::read(file.Get(), text.data() + filled, text.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {std::nullopt, std::string("cannot be read: ") + std::strerror(errno)};
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  text.resize(filled);
  const std::size_t end = text.find('\n');
  if (end == std::string::npos && filled == kMaxKeyFileBytes)
    return {std::nullopt, "has a first line longer than 4096 bytes"};
  return {text.substr(0, end), {}};
}

bool IsKnownTimeZone(const std::string& name) {
  GTimeZone* zone = g_time_zone_new_identifier(name.c_str());
  if (zone == nullptr) return false;
  g_time_zone_unref(zone);
  return true;
}

}  // namespace korvane
