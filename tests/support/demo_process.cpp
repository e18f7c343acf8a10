#include "support/demo_process.h"

#include <gtest/gtest.h>

#include <csignal>

#include "demo/quote_model.h"
#include "demo/universe.h"

namespace korvane::testing_support {
namespace {

const demo::Security* Find(std::string_view hostSymbol) {
  for (const demo::Security& security : demo::Universe()) {
    if (security.hostSymbol == hostSymbol) return &security;
  }
  ADD_FAILURE() << "not a demo security: " << hostSymbol;
  return nullptr;
}

}  // namespace

DemoProcess::DemoProcess(const std::string& program, const std::string& logPath)
    : logPath_(logPath) {
  GError* error = nullptr;
  const std::string clock = std::to_string(kDemoMarketClock);
  GObjectPtr<GSubprocessLauncher> launcher(
      g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE));
  g_subprocess_launcher_set_stderr_file_path(launcher.get(), logPath.c_str());
  process_.reset(g_subprocess_launcher_spawn(launcher.get(), &error, program.c_str(), "--port", "0",
                                             "--print-port", "--clock", clock.c_str(),
                                             "--stockwatch-layout", "basic", nullptr));
  if (!process_) {
    ADD_FAILURE() << error->message;
    g_error_free(error);
    return;
  }
  GObjectPtr<GDataInputStream> output(
      g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_.get())));
  g_filter_input_stream_set_close_base_stream(G_FILTER_INPUT_STREAM(output.get()), FALSE);
  gchar* line = g_data_input_stream_read_line_utf8(output.get(), nullptr, nullptr, nullptr);
  port_ = line ? line : "";
  g_free(line);
}

DemoProcess::~DemoProcess() {
  if (!process_) return;
  g_subprocess_send_signal(process_.get(), SIGTERM);
  g_subprocess_wait(process_.get(), nullptr, nullptr);
}

std::string DemoProcess::Log() const {
  gchar* text = nullptr;
  g_file_get_contents(logPath_.c_str(), &text, nullptr, nullptr);
  std::string log = text ? text : "";
  g_free(text);
  return log;
}

double DemoLast(std::string_view hostSymbol) {
  const demo::Security* security = Find(hostSymbol);
  return security ? demo::QuoteAt(*security, kDemoMarketClock).last : 0;
}

std::int64_t DemoVolume(std::string_view hostSymbol) {
  const demo::Security* security = Find(hostSymbol);
  return security ? demo::QuoteAt(*security, kDemoMarketClock).volume : 0;
}

}  // namespace korvane::testing_support
