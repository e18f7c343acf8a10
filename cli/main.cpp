// korvane: fetches quotes from the command line, as a host of the server.

#include <glib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>

#include "cli/bus_client.h"
#include "cli/config_file.h"
#include "cli/failover_run.h"
#include "cli/interrupt.h"
#include "cli/log_lines.h"
#include "cli/options.h"
#include "cli/quote_host.h"
#include "cli/terminal_platform.h"
#include "cli/text_width.h"
#include "download/server_runtime.h"
#include "platform/desktop_platform.h"
#include "platform/memory_policy.h"
#include "quotes/server_downloads.h"
#include "quotes/site_names.h"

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
    platform.TakeLastFileWritten();
    server->ShowOriginal();
    // A page that could not be written has been warned about instead.
    const std::string saved = platform.TakeLastFileWritten();
    if (!saved.empty()) host.Say("The last reply is saved in " + saved);
  }
  const int status = host.Finish(options.format, options.fields);
  platform.WaitForWindowsClosed();
  return status;
}

// Prints a quote table in the common columns as any run's rows are printed:
// the fields chosen, one header, nothing for no rows on a terminal.
void PrintSchemaTable(const CliOptions& options, const Variant& table) {
  std::optional<QuoteTable> read = ReadQuoteTable(table);
  if (!read) return;
  QuoteOutput output;
  output.AddRows(read->names, std::move(read->rows));
  std::vector<std::string> unmatched;
  const std::vector<std::string> columns = output.Columns(options.fields, unmatched);
  if (output.RowCount() > 0 && !options.quiet) {
    for (const std::string& name : unmatched)
      std::cerr << "korvane: warning: no quote has a field named " << name << "\n";
  }
  if (options.format != OutputFormat::kTable || output.RowCount() > 0)
    output.Print(std::cout, options.format, columns);
}

// Several sites, the common columns or price entries: each site is run as
// a single run is, one after the other, with a terminal host of its own
// for progress and messages, and the quotes are printed once at the end,
// or at an interruption, which may come from another thread.
class SchemaRun {
 public:
  SchemaRun(const CliOptions& options, std::vector<std::string> symbols)
      : options_(options), symbols_(std::move(symbols)) {
    schema_.sites = options.sites;
    schema_.priceFormat = options.priceFormat;
    schema_.names = options.names;
    schema_.quiet = options.quiet;
  }

  int Run() {
    std::unique_ptr<TerminalPlatform> platform;
    std::unique_ptr<ServerRuntime> runtime;
    QuoteHost* current = nullptr;
    if (!options_.useBus) {
      platform = std::make_unique<TerminalPlatform>(
          CreateHeadlessPlatform(), [&current](const std::string& prompt, MessageIcon icon) {
            if (current) current->MessageBox(prompt, icon);
          });
      runtime = std::make_unique<ServerRuntime>(*platform);
    }
    ServerDownloads downloads(
        [&](std::int32_t site, const std::vector<std::string>& asked, RecordingHost& recorder) {
          QuoteHost host(asked, site, Settings(site, asked));
          current = &host;
          recorder.ForwardTo(&host);
          recorder.OnReply([this, site](const SiteReply& reply) { received_.Add(site, reply); });
          try {
            if (options_.useBus) {
              RunOverBus(site, SymbolArray(asked), false, recorder, recorder.Done());
            } else {
              const std::unique_ptr<QuoteServer> server = runtime->CreateQuoteServer(recorder);
              server->SetWebSite(site);
              server->StartDownload(SymbolArray(asked));
              while (!recorder.Done())
                g_main_context_iteration(nullptr, TRUE);
            }
          } catch (const Error& failure) {
            // One site failing leaves its symbols to the next.
            host.Say(std::string(SiteName(site)) + ": " + failure.what());
          }
          recorder.ForwardTo(nullptr);
          current = nullptr;
        });
    const FetchResult result = FetchWithFailover(schema_.sites, symbols_, downloads, Today());
    const std::lock_guard lock(mutex_);
    if (printed_) return kExitInterrupted;
    printed_ = true;
    return Print(result, schema_);
  }

  // Prints the quotes of the sites that have answered so far, then ends.
  void Interrupted() {
    const std::lock_guard lock(mutex_);
    if (printed_) return;
    printed_ = true;
    if (isatty(STDERR_FILENO)) std::cerr << kClearLine;
    const std::unique_ptr<SiteDownloads> replay = received_.Replay();
    const FetchResult result = FetchWithFailover(schema_.sites, symbols_, *replay, Today());
    SchemaOptions quiet = schema_;
    quiet.quiet = true;  // what was not fetched yet is no news
    Print(result, quiet);
    std::cerr << "korvane: interrupted\n";
  }

 private:
  HostSettings Settings(std::int32_t site, const std::vector<std::string>& asked) const {
    HostSettings settings;
    settings.verbose = options_.verbose;
    settings.quiet = options_.quiet;
    settings.messagesFromStatus = options_.useBus;
    settings.batchTotal = CountBatches(asked, site);
    return settings;
  }

  int Print(const FetchResult& result, const SchemaOptions& schema) {
    const std::set<std::string> requested(symbols_.begin(), symbols_.end());
    const int status = PrintSchemaResult(
        schema, result, requested.size(),
        [this](const Variant& table) { PrintSchemaTable(options_, table); }, std::cout, std::cerr,
        Today());
    std::cout.flush();
    return status;
  }

  const CliOptions options_;
  const std::vector<std::string> symbols_;
  SchemaOptions schema_;
  ReceivedReplies received_;
  std::mutex mutex_;
  bool printed_ = false;
};

std::atomic<SchemaRun*> schemaRun{nullptr};
std::atomic<QuoteHost*> interruptible{nullptr};
CliOptions outputChoice;  // what an interruption prints, set before any host exists

int Main(int argc, char** argv) {
  g_set_prgname("korvane");
  WriteLibraryWarningsAsLines();
  WatchForInterrupt([] {
    if (QuoteHost* host = interruptible.load())
      host->Interrupted(outputChoice.format, outputChoice.fields);
    if (SchemaRun* run = schemaRun.load()) run->Interrupted();
  });
  std::string error;
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The configuration file only counts for a run: --help and --version
  // answer whatever it holds.
  std::optional<ConfigFile> config = ConfigFile{};
  std::optional<CliOptions> options = ParseCliOptions(args, error);
  if (!options || (!options->help && !options->version)) {
    config = ReadConfigFile(ConfigFilePath(), error);
    options = config ? ParseCliOptions(args, error, *config) : std::nullopt;
  }
  if (!options) {
    std::cerr << "korvane: " << error << "\nTry 'korvane --help'.\n";
    return kExitUsage;
  }
  SetLibraryWarningsQuiet(options->quiet);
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
  if (!ExpandSymbolLists(symbols, *config, error)) {
    std::cerr << "korvane: " << error << "\n";
    return kExitUsage;
  }
  if (symbols.empty()) {
    std::cerr << "korvane: no symbols given\nTry 'korvane --help'.\n";
    return kExitUsage;
  }
  if (options->sites.size() > 1 || options->normalize || options->priceFormat) {
    // Lives as long as the process, for an interruption that comes late.
    SchemaRun& run = *new SchemaRun(*options, symbols);
    schemaRun = &run;
    return run.Run();
  }

  HostSettings settings;
  settings.verbose = options->verbose;
  settings.quiet = options->quiet;
  settings.messagesFromStatus = options->useBus;
  settings.batchTotal = CountBatches(symbols, options->site);
  // The host lives as long as the process: an interruption may reach it from
  // the watching thread at any moment, up to the very end.
  QuoteHost& host = *new QuoteHost(symbols, options->site, settings);
  outputChoice = *options;
  interruptible = &host;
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
  korvane::SetCommandMemoryPolicy();
  return korvane::Main(argc, argv);
}
