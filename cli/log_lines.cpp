#include "cli/log_lines.h"

#include <glib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/run_outcome.h"
#include "cli/text_width.h"

namespace korvane {
namespace {

std::atomic<bool> warningsQuiet{false};

std::string_view FieldText(const GLogField& field) {
  const char* text = static_cast<const char*>(field.value);
  if (text == nullptr) return {};
  return field.length < 0 ? std::string_view(text)
                          : std::string_view(text, static_cast<std::size_t>(field.length));
}

GLogWriterOutput WriteLogEntry(GLogLevelFlags level, const GLogField* fields, gsize count,
                               gpointer data) {
  if ((level & G_LOG_LEVEL_WARNING) != 0) {
    std::string_view domain;
    std::string_view message;
    for (gsize i = 0; i < count; ++i) {
      const std::string_view key = fields[i].key;
      if (key == "GLIB_DOMAIN") domain = FieldText(fields[i]);
      if (key == "MESSAGE") message = FieldText(fields[i]);
    }
    if (domain == "korvane" || domain.starts_with("korvane-")) {
      if (!warningsQuiet.load()) {
        const std::string line = "korvane: warning: " + OneLine(std::string(message)) + "\n";
        // A progress line may stand on the terminal; the next one redraws.
        if (isatty(STDERR_FILENO)) std::fputs(kClearLine, stderr);
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
      }
      return G_LOG_WRITER_HANDLED;
    }
  }
  return g_log_writer_default(level, fields, count, data);
}

}  // namespace

void WriteLibraryWarningsAsLines() {
  g_log_set_writer_func(WriteLogEntry, nullptr, nullptr);
}

void SetLibraryWarningsQuiet(bool quiet) {
  warningsQuiet = quiet;
}

}  // namespace korvane
