// korvane: fetches quotes from the command line, as a host of the server.

#include <glib.h>
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <sstream>

#include "cli/bus_client.h"
#include "cli/config_file.h"
#include "cli/failover_run.h"
#include "cli/options.h"
#include "cli/quote_host.h"
#include "download/server_runtime.h"
#include "platform/desktop_platform.h"
#include "quotes/server_downloads.h"
#include "quotes/site_names.h"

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

// The configuration file's defaults for what the command line left open.
bool ApplyConfigFile(CliOptions& options, ConfigFile& config, std::string& error) {
  const std::optional<ConfigFile> read = ReadConfigFile(ConfigFilePath(), error);
  if (!read) return false;
  config = *read;
  if (options.sites.empty() && !config.sites.empty()) {
    std::string names;
    for (const std::string& site : config.sites)
      names += (names.empty() ? "" : ",") + site;
    if (!ParseSiteList(names, options.sites, error)) return false;
    options.site = options.sites.front();
  }
  if (!options.formatGiven && !config.format.empty() &&
      !ChooseFormat(config.format, options, error)) {
    error = ConfigFilePath() + ": " + error;
    return false;
  }
  if (options.sites.empty()) {
    error = "--site is required (stockwatch, yahoo or canoe)";
    return false;
  }
  if (options.priceFormat && !CheckPriceNames(options.names, *options.priceFormat, error))
    return false;
  return true;
}

// Several sites, the common columns or price entries: each site is run as
// any single run is, one after the other, and the quotes are printed once.
int RunSchema(const CliOptions& options, const std::vector<std::string>& symbols) {
  std::unique_ptr<Platform> platform;
  std::unique_ptr<ServerRuntime> runtime;
  if (!options.useBus) {
    platform = CreateDesktopPlatform();
    runtime = std::make_unique<ServerRuntime>(*platform);
  }
  ServerDownloads downloads(
      [&](std::int32_t site, const std::vector<std::string>& asked, RecordingHost& recorder) {
        QuoteHost host(options.verbose, CountBatches(asked, site));
        recorder.ForwardTo(&host);
        try {
          if (options.useBus) {
            RunOverBus(site, SymbolArray(asked), false, recorder, recorder.Done());
            return;
          }
          const std::unique_ptr<QuoteServer> server = runtime->CreateQuoteServer(recorder);
          server->SetWebSite(site);
          server->StartDownload(SymbolArray(asked));
          while (!recorder.Done())
            g_main_context_iteration(nullptr, TRUE);
        } catch (const Error& failure) {
          // One site failing leaves its symbols to the next.
          std::cerr << "korvane: " << SiteName(site) << ": " << failure.what() << "\n";
        }
      });
  SchemaOptions schema;
  schema.sites = options.sites;
  schema.priceFormat = options.priceFormat;
  schema.names = options.names;
  return RunSchemaCommand(
      schema, symbols, downloads,
      [&](const Variant& table) {
        QuoteOutput output;
        output.Add(table);
        output.Print(std::cout, options.format);
      },
      std::cout, std::cerr, Today());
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
  std::optional<CliOptions> options =
      ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  ConfigFile config;
  if (options && !options->help && !ApplyConfigFile(*options, config, error)) options.reset();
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
  if (!ExpandSymbolLists(symbols, config, error)) {
    std::cerr << "korvane: " << error << "\n";
    return kExitUsage;
  }
  if (symbols.empty()) {
    std::cerr << "korvane: no symbols given\nTry 'korvane --help'.\n";
    return kExitUsage;
  }
  if (options->sites.size() > 1 || options->normalize || options->priceFormat)
    return RunSchema(*options, symbols);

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
