// korvane: fetches quotes from the command line, as a host of the server.

#include <glib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>
#include <unordered_set>

#include "cli/bus_client.h"
#include "cli/config_file.h"
#include "cli/failover_run.h"
#include "cli/interrupt.h"
#include "cli/log_lines.h"
#include "cli/options.h"
#include "cli/quote_host.h"
#include "cli/standard_output.h"
#include "cli/terminal_platform.h"
#include "cli/text_width.h"
#include "download/server_runtime.h"
#include "platform/desktop_platform.h"
#include "platform/glib_log.h"
#include "platform/glib_time_zone.h"
#include "platform/memory_policy.h"
#include "quotes/server_downloads.h"
#include "quotes/site_names.h"

namespace korvane {
namespace {

// Each symbol once, where it first stands: a symbol named twice is asked
// for and printed once.
std::vector<std::string> Distinct(std::vector<std::string> symbols) {
  std::unordered_set<std::string> seen;
  std::vector<std::string> distinct;
  distinct.reserve(symbols.size());
  for (std::string& symbol : symbols) {
    if (seen.insert(symbol).second) distinct.push_back(std::move(symbol));
  }
  return distinct;
}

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
  const std::chrono::seconds timeout(options.timeoutSeconds);
  TerminalPlatform platform(
      options.showOriginal ? CreateDesktopPlatform(PageFiles::kProgramDirectory, timeout)
                           : CreateHeadlessPlatform(PageFiles::kProgramDirectory, timeout),
      [&host](const std::string& prompt, MessageIcon icon) { host.MessageBox(prompt, icon); });
  ServerRuntime runtime(platform);
  const std::unique_ptr<QuoteServer> server = runtime.CreateQuoteServer(host);
  // A site found dead is asked no more in this run: one time-out, not one
  // for every batch.
  host.OnSiteDead([&server] { server->CancelDownload(); });
  server->SetWebSite(options.site);
  server->StartDownload(SymbolArray(symbols));
  while (!host.Done())
    g_main_context_iteration(nullptr, TRUE);
  host.OnSiteDead(nullptr);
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
    schema_.appendTo = LocalFileName(options.appendTo);
    schema_.clobber = options.clobber;
    schema_.quiet = options.quiet;
  }

  int Run() {
    std::unique_ptr<TerminalPlatform> platform;
    std::unique_ptr<ServerRuntime> runtime;
    QuoteHost* current = nullptr;
    if (!options_.useBus) {
      platform = std::make_unique<TerminalPlatform>(
          CreateHeadlessPlatform(PageFiles::kProgramDirectory,
                                 std::chrono::seconds(options_.timeoutSeconds)),
          [&current](const std::string& prompt, MessageIcon icon) {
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
          // A site found dead is asked no more in this run; what it has not
          // answered goes to the next site.
          QuoteServer* running = nullptr;
          recorder.OnSiteDead([&running] {
            if (running) running->CancelDownload();
          });
          try {
            if (options_.useBus) {
              RunOverBus(site, SymbolArray(asked), false, recorder, recorder.Done(),
                         recorder.SiteDead());
            } else {
              const std::unique_ptr<QuoteServer> server = runtime->CreateQuoteServer(recorder);
              running = server.get();
              server->SetWebSite(site);
              server->StartDownload(SymbolArray(asked));
              while (!recorder.Done())
                g_main_context_iteration(nullptr, TRUE);
              running = nullptr;
            }
          } catch (const Error& failure) {
            // One site failing leaves its symbols to the next.
            host.Say(std::string(SiteName(site)) + ": " + failure.what());
          }
          recorder.ForwardTo(nullptr);
          recorder.OnSiteDead(nullptr);
          current = nullptr;
        },
        options_.timeoutSeconds);
    const FetchResult result = FetchWithFailover(schema_.sites, symbols_, downloads, clock_);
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
    const FetchResult result = FetchWithFailover(schema_.sites, symbols_, *replay, clock_);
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
    settings.timeoutSeconds = options_.timeoutSeconds;
    return settings;
  }

  int Print(const FetchResult& result, const SchemaOptions& schema) {
    const std::set<std::string> requested(symbols_.begin(), symbols_.end());
    const int status = PrintSchemaResult(
        schema, result, requested.size(),
        [this](const Variant& table) { PrintSchemaTable(options_, table); }, std::cout, std::cerr,
        clock_);
    std::cout.flush();
    return status;
  }

  const CliOptions options_;
  const std::vector<std::string> symbols_;
  const MarketClock clock_{LoadTimeZone, CurrentTime()};
  SchemaOptions schema_;
  ReceivedReplies received_;
  std::mutex mutex_;
  bool printed_ = false;
};

std::atomic<SchemaRun*> schemaRun{nullptr};
std::atomic<QuoteHost*> interruptible{nullptr};
CliOptions outputChoice;  // what an interruption prints, set before any host exists

int Main(int argc, char** argv) {
  // Arguments, file names and messages in the user's encoding; numbers are
  // written with a full stop whatever the locale, as CSV and JSON need.
  setlocale(LC_ALL, "");
  setlocale(LC_NUMERIC, "C");
  g_set_prgname("korvane");
  TakeOverStandardOutput();
  WriteLibraryWarningsAsLines();
  InstallGLibWarningSink();
  WatchForInterrupt([] {
    if (QuoteHost* host = interruptible.load())
      host->Interrupted(outputChoice.format, outputChoice.fields);
    if (SchemaRun* run = schemaRun.load()) run->Interrupted();
    return FinishStandardOutput(kExitInterrupted);
  });
  std::string error;
  std::vector<std::string> args(argv + 1, argv + argc);
  // `korvane` alone at a terminal asks what it can do.
  if (args.empty() && isatty(STDIN_FILENO)) args.emplace_back("--help");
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
  if (!options->quiet) {
    for (const std::string& warning : config->warnings)
      std::cerr << "korvane: warning: " << warning << "\n";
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
    const std::optional<std::string> text = ReadSymbolFile(LocalFileName(file), reason);
    if (!text) {
      std::cerr << "korvane: cannot read " << file << ": " << reason << "\n";
      return kExitUsage;
    }
    for (std::string& symbol : SplitSymbolFile(*text))
      symbols.push_back(std::move(symbol));
  }
  if (!ExpandSymbolLists(symbols, *config, error)) {
    std::cerr << "korvane: " << error << "\n";
    return kExitUsage;
  }
  symbols = Distinct(std::move(symbols));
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
  settings.timeoutSeconds = options->timeoutSeconds;
  // The host lives as long as the process: an interruption may reach it from
  // the watching thread at any moment, up to the very end.
  QuoteHost& host = *new QuoteHost(symbols, options->site, settings);
  outputChoice = *options;
  interruptible = &host;
  try {
    if (!options->useBus) return RunInProcess(*options, symbols, host);
    RunOverBus(options->site, SymbolArray(symbols), options->showOriginal, host, host.Done(),
               host.SiteDead());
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
  const int status = korvane::Main(argc, argv);
  return korvane::FinishStandardOutput(status);
}
