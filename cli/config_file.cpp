#include "cli/config_file.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string_view>

#include "cli/options.h"
#include "quotes/site_names.h"

namespace korvane {
namespace {

constexpr char kQuoteGroup[] = "quote";
constexpr char kListsGroup[] = "lists";

// The groups a file may hold, and their keys. A group whose name starts
// with a prefix (such as "site NAME") is one row with `prefix` set; a group
// of names the user makes up (the lists) takes any key.
struct KnownGroup {
  std::string_view name;
  bool prefix;
  std::vector<std::string_view> keys;  // empty: any key
};

const std::array<KnownGroup, 2> kKnownGroups{{
    {kQuoteGroup, false, {"sites", "format", "fields"}},
    {kListsGroup, false, {}},
}};

const KnownGroup* FindGroup(std::string_view name) {
  for (const KnownGroup& group : kKnownGroups) {
    if (group.prefix ? name.starts_with(group.name) : name == group.name) return &group;
  }
  return nullptr;
}

// A line for each group and key the file holds that no row above knows.
std::vector<std::string> UnknownNames(GKeyFile* file, const std::string& path) {
  std::vector<std::string> warnings;
  gchar** groups = g_key_file_get_groups(file, nullptr);
  for (gchar** group = groups; *group != nullptr; ++group) {
    const KnownGroup* known = FindGroup(*group);
    if (known == nullptr) {
      warnings.push_back(path + ": unknown group [" + *group + "] is left out");
      continue;
    }
    if (known->keys.empty()) continue;
    gchar** keys = g_key_file_get_keys(file, *group, nullptr, nullptr);
    for (gchar** key = keys; keys != nullptr && *key != nullptr; ++key) {
      if (std::ranges::find(known->keys, std::string_view(*key)) == known->keys.end())
        warnings.push_back(path + ": unknown key " + *key + " in [" + *group + "] is left out");
    }
    g_strfreev(keys);
  }
  g_strfreev(groups);
  return warnings;
}

using KeyFilePtr = std::unique_ptr<GKeyFile, decltype(&g_key_file_free)>;

struct ErrorText {
  GError* error = nullptr;
  ~ErrorText() {
    if (error) g_error_free(error);
  }
};

// A value of the file as a list: items separated by commas, semicolons,
// blanks or line ends, empty items dropped.
std::vector<std::string> Items(const std::string& value) {
  std::vector<std::string> items;
  std::string item;
  for (char c : value + ",") {
    if (c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!item.empty()) items.push_back(std::move(item));
      item.clear();
    } else {
      item += c;
    }
  }
  return items;
}

std::optional<std::string> Value(GKeyFile* file, const char* group, const char* key) {
  gchar* value = g_key_file_get_string(file, group, key, nullptr);
  if (value == nullptr) return std::nullopt;
  std::string text(value);
  g_free(value);
  return text;
}

}  // namespace

std::string ConfigFilePath() {
  return std::string(g_get_user_config_dir()) + "/korvane/korvane.conf";
}

std::optional<ConfigFile> ReadConfigFile(const std::string& path, std::string& error) {
  ConfigFile config;
  if (!g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) return config;
  KeyFilePtr file(g_key_file_new(), g_key_file_free);
  ErrorText failure;
  if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, &failure.error)) {
    error = path + ": " + failure.error->message;
    return std::nullopt;
  }
  if (const auto sites = Value(file.get(), kQuoteGroup, "sites")) {
    config.sites = Items(*sites);
    for (const std::string& site : config.sites) {
      if (!SiteFromName(site)) {
        error = path + ": unknown site: " + site + " (" + SiteNameList(" or ") + ")";
        return std::nullopt;
      }
      if (std::count(config.sites.begin(), config.sites.end(), site) > 1) {
        error = path + ": site named twice: " + site;
        return std::nullopt;
      }
    }
  }
  if (const auto format = Value(file.get(), kQuoteGroup, "format")) {
    config.format = *format;
  }
  if (const auto fields = Value(file.get(), kQuoteGroup, "fields")) config.fields = Items(*fields);
  gsize count = 0;
  gchar** names = g_key_file_get_keys(file.get(), kListsGroup, &count, nullptr);
  for (gsize i = 0; names != nullptr && i < count; ++i) {
    if (const auto symbols = Value(file.get(), kListsGroup, names[i]))
      config.lists[names[i]] = SplitSymbolFile(*symbols);
  }
  g_strfreev(names);
  config.warnings = UnknownNames(file.get(), path);
  return config;
}

bool ExpandSymbolLists(std::vector<std::string>& symbols, const ConfigFile& config,
                       std::string& error) {
  std::vector<std::string> expanded;
  for (std::string& symbol : symbols) {
    if (!symbol.starts_with('@')) {
      expanded.push_back(std::move(symbol));
      continue;
    }
    const auto list = config.lists.find(symbol.substr(1));
    if (list == config.lists.end()) {
      error = "no symbol list " + symbol.substr(1) + " in " + ConfigFilePath();
      return false;
    }
    expanded.insert(expanded.end(), list->second.begin(), list->second.end());
  }
  symbols = std::move(expanded);
  return true;
}

}  // namespace korvane
