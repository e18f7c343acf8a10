#include "cli/failover_run.h"

#include <algorithm>

#include "cli/price_file.h"
#include "quotes/site_names.h"

namespace korvane {
namespace {

// "3 prices added to prices.ledger, 2 already there".
std::string AppendReport(const AppendCount& count, const std::string& path) {
  std::string text =
      std::to_string(count.added) + (count.added == 1 ? " price" : " prices") + " added to " + path;
  if (count.alreadyThere > 0) text += ", " + std::to_string(count.alreadyThere) + " already there";
  return text;
}

}  // namespace

int PrintSchemaResult(const SchemaOptions& options, const FetchResult& result,
                      std::size_t requested, const std::function<void(const Variant&)>& printTable,
                      std::ostream& out, std::ostream& err, const MarketClock& clock) {
  std::vector<SymbolProblem> problems = result.problems;
  bool appended = true;
  if (options.priceFormat) {
    const PriceEntries entries =
        WritePriceEntries(result.quotes, *options.priceFormat, options.names, clock);
    if (options.appendTo.empty()) {
      out << entries.Text();
    } else {
      AppendCount count;
      std::string error;
      appended = AppendPriceEntries(options.appendTo, entries, *options.priceFormat,
                                    options.clobber, count, error);
      if (!appended) {
        err << "korvane: " << error << "\n";
      } else if (!options.quiet) {
        err << "korvane: " << AppendReport(count, options.appendTo) << "\n";
      }
    }
    problems.insert(problems.end(), entries.problems.begin(), entries.problems.end());
  } else {
    printTable(SchemaTable(result.quotes));
  }
  out.flush();
  if (!options.quiet) ReportProblems(problems, err);
  return appended ? OutcomeStatus(requested, problems.size()) : 1;
}

namespace {

class Replayed : public SiteDownloads {
 public:
  explicit Replayed(std::map<std::int32_t, std::vector<SiteReply>> replies)
      : replies_(std::move(replies)) {}
  SiteRun Download(std::int32_t site, const std::vector<std::string>&) override {
    const auto found = replies_.find(site);
    return {found == replies_.end() ? std::vector<SiteReply>{} : found->second, {}, {}};
  }

 private:
  std::map<std::int32_t, std::vector<SiteReply>> replies_;
};

}  // namespace

void ReceivedReplies::Add(std::int32_t site, const SiteReply& reply) {
  const std::lock_guard lock(mutex_);
  replies_[site].push_back(reply);
}

std::unique_ptr<SiteDownloads> ReceivedReplies::Replay() const {
  const std::lock_guard lock(mutex_);
  return std::make_unique<Replayed>(replies_);
}

bool ParseSiteList(const std::string& text, std::vector<std::int32_t>& sites, std::string& error) {
  sites.clear();
  std::string name;
  for (char c : text + ",") {
    if (c != ',') {
      name += c;
      continue;
    }
    const std::optional<std::int32_t> site = SiteFromName(name);
    if (!site) {
      error = "unknown site: " + name + " (" + SiteNameList(" or ") + ")";
      return false;
    }
    if (std::ranges::find(sites, *site) != sites.end()) {
      error = "site named twice: " + name;
      return false;
    }
    sites.push_back(*site);
    name.clear();
  }
  return true;
}

bool ParseNameChoice(const std::string& text, std::map<std::string, std::string>& names,
                     std::string& error) {
  const auto equals = text.find('=');
  if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
    error = "expected SYMBOL=NAME, not " + text;
    return false;
  }
  names[text.substr(0, equals)] = text.substr(equals + 1);
  return true;
}

bool CheckPriceNames(const PriceNames& names, PriceFormat format, std::string& error) {
  const char* formatName = format == PriceFormat::kLedger ? "ledger" : "beancount";
  const auto check = [&](const std::string& name) {
    if (CommodityText(name, format)) return true;
    error = "not a valid " + std::string(formatName) + " commodity: " + name;
    return false;
  };
  for (const auto& [symbol, name] : names.commodities)
    if (!check(name)) return false;
  for (const auto& [symbol, name] : names.currencies)
    if (!check(name)) return false;
  return names.currency.empty() || check(names.currency);
}

void ReportProblems(const std::vector<SymbolProblem>& problems, std::ostream& err) {
  for (const SymbolProblem& problem : problems)
    err << "korvane: " << problem.symbol << ": " << problem.reason << "\n";
}

int OutcomeStatus(std::size_t requested, std::size_t problems) {
  if (problems == 0) return 0;
  return problems >= requested ? 1 : 3;
}

}  // namespace korvane
