// korvane: fetches quotes from the command line, as a host of the server.

#include <glib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "cli/bus_client.h"
#include "cli/interrupt.h"
#include "cli/options.h"
#include "cli/quote_host.h"
#include "cli/terminal_platform.h"
#include "download/server_runtime.h"
#include "platform/desktop_platform.h"

namespace korvane {
namespace {

// Reads the whole of a symbol file ("-": standard input); on failure returns
// nothing and the system's reason.
std::optional<std::string> ReadSymbolFile(const std::string& path, std::string& reason) {
  if (path == "-") {
    std::stringstream text;
    text << std::cin.rdbuf();
    return text.str();
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  std::string text;
  char buffer[4096];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    text.append(buffer, count);
  const bool failed = std::ferror(file) != 0;
  const int error = errno;
  std::fclose(file);
  if (failed) {
    reason = std::strerror(error);
    return std::nullopt;
  }
  return text;
}

// The host's symbols as the server takes them: element (0, i) of a
// two-dimensional array, so that no symbol is split or joined on the way.
Variant SymbolArray(const std::vector<std::string>& symbols) {
  SafeArray array(kVtVariant, {{0, 1}, {0, static_cast<std::int32_t>(symbols.size())}});
  for (std::size_t i = 0; i < symbols.size(); ++i) {
    array.At(0, static_cast<std::int32_t>(i)) = Variant(symbols[i]);
  }
  return Variant(std::move(array));
}

// The server runs in this process. Only --show-original may put a window on
// the screen; the quotes are printed before the program waits for the user
// to close it.
int RunInProcess(const CliOptions& options, const std::vector<std::string>& symbols,
                 QuoteHost& host) {
  TerminalPlatform platform(
      options.showOriginal ? CreateDesktopPlatform() : CreateHeadlessPlatform(),
      [&host](const std::string& prompt, MessageIcon icon) { host.MessageBox(prompt, icon); });
  ServerRuntime runtime(platform);
  const std::unique_ptr<QuoteServer> server = runtime.CreateQuoteServer(host);
  server->SetWebSite(options.site);
  server->StartDownload(SymbolArray(symbols));
  while (!host.Done())
    g_main_context_iteration(nullptr, TRUE);
  if (options.showOriginal) {
    server->ShowOriginal();
    host.Say("The last reply is saved in " + platform.ProgramDirectory() + "/QOriginal.htm");
  }
  const int status = host.Finish(options.format, options.fields);
  platform.WaitForWindowsClosed();
  return status;
}

std::atomic<QuoteHost*> gInterruptible{nullptr};
CliOptions gOutputChoice;  // what an interruption prints, set before any host exists

int Main(int argc, char** argv) {
  g_set_prgname("korvane");
  WatchForInterrupt([] {
    if (QuoteHost* host = gInterruptible.load())
      host->Interrupted(gOutputChoice.format, gOutputChoice.fields);
  });
  std::string error;
  const std::optional<CliOptions> options =
      ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::cerr << "korvane: " << error << "\nTry 'korvane --help'.\n";
    return kExitUsage;
  }
  if (options->help) {
    std::cout << CliHelp();
    return kExitAllQuoted;
  }
  if (options->version) {
    std::cout << CliVersion();
    return kExitAllQuoted;
  }
  std::vector<std::string> symbols;
  for (const std::string& arg : options->symbols) {
    for (std::string& symbol : SplitSymbolText(arg))
      symbols.push_back(std::move(symbol));
  }
  std::vector<std::string> files = options->symbolFiles;
  if (symbols.empty() && files.empty() && !isatty(STDIN_FILENO)) files.push_back("-");
  for (const std::string& file : files) {
    std::string reason;
    const std::optional<std::string> text = ReadSymbolFile(file, reason);
    if (!text) {
      std::cerr << "korvane: cannot read " << file << ": " << reason << "\n";
      return kExitUsage;
    }
    for (std::string& symbol : SplitSymbolText(*text))
      symbols.push_back(std::move(symbol));
  }
  if (symbols.empty()) {
    std::cerr << "korvane: no symbols given\nTry 'korvane --help'.\n";
    return kExitUsage;
  }

  HostSettings settings;
  settings.verbose = options->verbose;
  settings.quiet = options->quiet;
  settings.messagesFromStatus = options->useBus;
  settings.batchTotal = CountBatches(symbols, options->site);
  // The host lives as long as the process: an interruption may reach it from
  // the watching thread at any moment, up to the very end.
  QuoteHost& host = *new QuoteHost(symbols, options->site, settings);
  gOutputChoice = *options;
  gInterruptible = &host;
  try {
    if (!options->useBus) return RunInProcess(*options, symbols, host);
    RunOverBus(options->site, SymbolArray(symbols), options->showOriginal, host, host.Done());
    return host.Finish(options->format, options->fields);
  } catch (const Error& failure) {
    host.Say(failure.what());
    host.Finish(options->format, options->fields);
    return kExitNoneQuoted;
  }
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
  return korvane::Main(argc, argv);
}
