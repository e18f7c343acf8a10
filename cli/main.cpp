// korvane: fetches quotes from the command line, as a host of the server.

#include <glib.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/bus_client.h"
#include "cli/options.h"
#include "cli/quote_host.h"
#include "download/server_runtime.h"
#include "platform/desktop_platform.h"

namespace korvane {
namespace {

constexpr int kExitQuotes = 0;
constexpr int kExitNoQuotes = 1;
constexpr int kExitUsage = 2;

bool ReadSymbolFile(const std::string& path, std::vector<std::string>& symbols) {
  std::stringstream text;
  if (path == "-") {
    text << std::cin.rdbuf();
  } else {
    std::ifstream file(path);
    if (!file) return false;
    text << file.rdbuf();
  }
  for (std::string& symbol : SplitSymbolText(text.str()))
    symbols.push_back(std::move(symbol));
  return true;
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

// Prints the quotes as soon as the run is over; a page window that the run or
// --show-original put on screen then stays up until the user closes it.
void RunInProcess(const CliOptions& options, const std::vector<std::string>& symbols,
                  QuoteHost& host) {
  const std::unique_ptr<Platform> platform = CreateDesktopPlatform();
  ServerRuntime runtime(*platform);
  const std::unique_ptr<QuoteServer> server = runtime.CreateQuoteServer(host);
  server->SetWebSite(options.site);
  server->StartDownload(SymbolArray(symbols));
  while (!host.Done())
    g_main_context_iteration(nullptr, TRUE);
  if (options.showOriginal) {
    server->ShowOriginal();
    std::cerr << "The last reply is saved in " << platform->ProgramDirectory()
              << "/QOriginal.htm\n";
  }
  host.Output().Print(std::cout, options.format);
  std::cout.flush();
  platform->WaitForWindowsClosed();
}

int Main(int argc, char** argv) {
  std::string error;
  const std::optional<CliOptions> options =
      ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::cerr << "korvane: " << error << "\nTry 'korvane --help'.\n";
    return kExitUsage;
  }
  if (options->help) {
    std::cout << kCliHelp;
    return kExitQuotes;
  }
  std::vector<std::string> symbols;
  for (const std::string& arg : options->symbols) {
    for (std::string& symbol : SplitSymbolText(arg))
      symbols.push_back(std::move(symbol));
  }
  std::vector<std::string> files = options->symbolFiles;
  if (symbols.empty() && files.empty() && !isatty(STDIN_FILENO)) files.push_back("-");
  for (const std::string& file : files) {
    if (!ReadSymbolFile(file, symbols)) {
      std::cerr << "korvane: cannot read " << file << "\n";
      return kExitUsage;
    }
  }
  if (symbols.empty()) {
    std::cerr << "korvane: no symbols given\nTry 'korvane --help'.\n";
    return kExitUsage;
  }

  QuoteHost host(options->verbose, CountBatches(symbols, options->site));
  try {
    if (options->useBus) {
      RunOverBus(options->site, SymbolArray(symbols), options->showOriginal, host, host.Done());
      host.Output().Print(std::cout, options->format);
    } else {
      RunInProcess(*options, symbols, host);
    }
  } catch (const Error& failure) {
    std::cerr << "korvane: " << failure.what() << "\n";
    return kExitNoQuotes;
  }
  return host.Output().RowCount() > 0 ? kExitQuotes : kExitNoQuotes;
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
  return korvane::Main(argc, argv);
}
