#include "bus/program_options.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include "bus/glib_ptr.h"

namespace korvane {

ProgramStart ReadProgramOptions(int argc, char** argv, const char* summary,
                                std::vector<GOptionEntry> entries) {
  gboolean version = FALSE;
  entries.push_back(
      {"version", 0, 0, G_OPTION_ARG_NONE, &version, "Print the version and exit", nullptr});
  entries.push_back({nullptr, 0, 0, G_OPTION_ARG_NONE, nullptr, nullptr, nullptr});
  std::unique_ptr<GOptionContext, decltype(&g_option_context_free)> context(
      g_option_context_new(nullptr), g_option_context_free);
  g_option_context_set_summary(context.get(), summary);
  g_option_context_add_main_entries(context.get(), entries.data(), nullptr);
  GError* error = nullptr;
  if (!g_option_context_parse(context.get(), &argc, &argv, &error)) {
    GErrorPtr owned(error);
    std::fprintf(stderr, "%s: %s\n", g_get_prgname(), owned->message);
    return {true, 2};
  }
  if (argc > 1) {
    std::fprintf(stderr, "%s: takes no arguments: %s\n", g_get_prgname(), argv[1]);
    return {true, 2};
  }
  if (version) {
    std::printf("%s %s\n", g_get_prgname(), KORVANE_VERSION);
    return {true, 0};
  }
  return {};
}

unsigned UnsignedSetting(const char* name, unsigned fallback) {
  const char* text = g_getenv(name);
  if (text == nullptr) return fallback;
  const char* end = text + std::strlen(text);
  unsigned value = 0;
  const auto [stop, failure] = std::from_chars(text, end, value);
  if (failure != std::errc() || stop != end || text == end) {
    g_warning("%s=\"%s\" is not a whole number; taking %u", name, text, fallback);
    return fallback;
  }
  return value;
}

}  // namespace korvane
