#include "platform/swallowed_error_log.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "util/error.h"

namespace korvane {
namespace {

void Collect(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
  auto* lines = static_cast<std::vector<std::string>*>(data);
  lines->push_back(std::string(domain) + " " + std::to_string(level & G_LOG_LEVEL_MASK) + " " +
                   message);
}

TEST(SwallowedErrorLog, LogsEachSwallowedErrorAsDebugUnderTheKorvaneDomain) {
  std::vector<std::string> lines;
  const guint handler = g_log_set_handler("korvane", G_LOG_LEVEL_MASK, Collect, &lines);
  InstallSwallowedErrorLog();
  SkipOnError([] { Raise(ErrorKind::kTypeMismatch, "a Null where a String is needed"); });
  SkipOnError([] {});
  SetSwallowedErrorHook(nullptr);
  g_log_remove_handler("korvane", handler);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "korvane " + std::to_string(G_LOG_LEVEL_DEBUG) +
                       " skipped a step: TypeMismatch: Type mismatch: a Null where a String is "
                       "needed"}));
}

}  // namespace
}  // namespace korvane
