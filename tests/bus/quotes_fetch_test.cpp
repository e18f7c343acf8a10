// Korvane.Quotes1.Fetch on a private bus: the service on one connection of
// this process, its callers on others, each Fetch run by a real fetch
// worker against korvane-demo-site.

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "bus/interface_info.h"
#include "bus/quote_fetch.h"
#include "bus/quotes_service.h"
#include "e2e/e2e_support.h"
#include "support/main_loop.h"
#include "support/private_bus.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using e2e::DemoLast;
using e2e::DemoSiteProcess;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::PrivateBus;
using testing_support::RunMainLoopUntil;
using testing_support::ScopedEnv;
using testing_support::TempDir;

struct FetchOutcome {
  bool done = false;
  GVariantPtr value;
  std::string error;
  std::string message;
};

class QuotesFetchTest : public ::testing::Test {
 protected:
  QuotesFetchTest() {
    environment_.Set("http_proxy", site_.ProxyUrl());
    environment_.Set("no_proxy", "");
    environment_.Set("XDG_CACHE_HOME", scratch_.Path());
    environment_.Set("DISPLAY", "");
    environment_.Set("WAYLAND_DISPLAY", "");
  }

  std::shared_ptr<FetchOutcome> FetchLater(GDBusConnection* caller,
                                           const std::vector<std::string>& sites,
                                           const std::vector<std::string>& symbols) {
    GVariantBuilder siteList, symbolList;
    g_variant_builder_init(&siteList, G_VARIANT_TYPE("as"));
    for (const std::string& site : sites)
      g_variant_builder_add(&siteList, "s", site.c_str());
    g_variant_builder_init(&symbolList, G_VARIANT_TYPE("as"));
    for (const std::string& symbol : symbols)
      g_variant_builder_add(&symbolList, "s", symbol.c_str());
    auto outcome = std::make_shared<FetchOutcome>();
    auto* pending = new std::shared_ptr<FetchOutcome>(outcome);
    g_dbus_connection_call(
        caller, g_dbus_connection_get_unique_name(service_.get()), kQuotesPath, kQuotesInterface,
        "Fetch", g_variant_new("(asas)", &siteList, &symbolList), G_VARIANT_TYPE("(aa{sv}a(ss))"),
        G_DBUS_CALL_FLAGS_NONE, 120000, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<FetchOutcome>> owned(
              static_cast<std::shared_ptr<FetchOutcome>*>(data));
          GError* error = nullptr;
          GVariant* value =
              g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
          FetchOutcome& outcome = **owned;
          if (value) {
            outcome.value = GVariantPtr(value);
          } else {
            gchar* name = g_dbus_error_get_remote_error(error);
            outcome.error = name ? name : "";
            g_free(name);
            g_dbus_error_strip_remote_error(error);
            outcome.message = error->message;
            g_error_free(error);
          }
          outcome.done = true;
        },
        pending);
    return outcome;
  }

  FetchOutcome Fetch(const std::vector<std::string>& sites,
                     const std::vector<std::string>& symbols) {
    GObjectPtr<GDBusConnection> caller = bus_.Connect();
    const auto outcome = FetchLater(caller.get(), sites, symbols);
    EXPECT_TRUE(RunMainLoopUntil([&] { return outcome->done; }, std::chrono::seconds(120)));
    return std::move(*outcome);
  }

  // The quotes of a reply as symbol -> key -> value printed.
  static std::vector<std::map<std::string, std::string>> Quotes(GVariant* reply) {
    std::vector<std::map<std::string, std::string>> rows;
    GVariantPtr quotes = TakeVariant(g_variant_get_child_value(reply, 0));
    for (gsize i = 0; i < g_variant_n_children(quotes.get()); ++i) {
      GVariantPtr row = TakeVariant(g_variant_get_child_value(quotes.get(), i));
      std::map<std::string, std::string> printed;
      GVariantIter iter;
      g_variant_iter_init(&iter, row.get());
      const gchar* key = nullptr;
      GVariant* value = nullptr;
      while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
        gchar* text = g_variant_print(value, TRUE);
        printed[key] = text;
        g_free(text);
        g_variant_unref(value);
      }
      rows.push_back(printed);
    }
    return rows;
  }

  static std::vector<std::pair<std::string, std::string>> Problems(GVariant* reply) {
    std::vector<std::pair<std::string, std::string>> problems;
    GVariantPtr list = TakeVariant(g_variant_get_child_value(reply, 1));
    for (gsize i = 0; i < g_variant_n_children(list.get()); ++i) {
      const gchar* symbol = nullptr;
      const gchar* reason = nullptr;
      g_variant_get_child(list.get(), i, "(&s&s)", &symbol, &reason);
      problems.emplace_back(symbol, reason);
    }
    return problems;
  }

  std::string SiteLog() const { return site_.Log(); }

  TempDir scratch_;
  DemoSiteProcess site_{scratch_.Path() + "/site.log"};
  ScopedEnv environment_;
  PrivateBus bus_{scratch_.Path()};
  GObjectPtr<GDBusConnection> service_ = bus_.Connect();
  std::vector<std::size_t> runningCounts_;
  QuotesService quotes_{service_.get(), {KORVANE_FETCH_PROBE}, [this](std::size_t count) {
                          runningCounts_.push_back(count);
                        }};
};

TEST_F(QuotesFetchTest, FetchAnswersWithTheCommonColumnsAndFallsBackForTheRest) {
  const FetchOutcome outcome = Fetch({"yahoo", "canoe"}, {"T:ABC", "V:LNX", "T:BADSYM"});
  ASSERT_TRUE(outcome.value) << outcome.error << ": " << outcome.message;
  const auto quotes = Quotes(outcome.value.get());
  ASSERT_EQ(quotes.size(), 2u);
  EXPECT_EQ(quotes[0].at("Symbol"), "'T:ABC'");
  EXPECT_EQ(quotes[0].at("Site"), "'yahoo'");
  EXPECT_EQ(quotes[0].at("Currency"), "'CAD'");
  EXPECT_NEAR(std::stod(quotes[0].at("Last")), DemoLast("T:ABC"), 1e-6);
  EXPECT_THAT(quotes[0].at("Volume"), HasSubstr("int64 "));
  // The demo market's clock stands at 02:00 on 17 December, Eastern time.
  EXPECT_EQ(quotes[0].at("LastTraded"), "'2026-12-17T02:00:00-05:00'");
  EXPECT_EQ(quotes[1].at("Symbol"), "'V:LNX'");
  EXPECT_EQ(quotes[1].at("Site"), "'canoe'");
  EXPECT_FALSE(quotes[1].contains("Open"));  // Canoe has none: left out
  EXPECT_THAT(Problems(outcome.value.get()),
              ElementsAre(std::pair<std::string, std::string>(
                  "T:BADSYM", "yahoo: unknown symbol; canoe: no quote returned")));
  // Canoe was asked for the two symbols Yahoo could not quote, never T:ABC.
  EXPECT_THAT(SiteLog(), HasSubstr("LNX.V"));
  EXPECT_THAT(SiteLog(), Not(HasSubstr("symbols=ABC-T")));
  EXPECT_THAT(runningCounts_, ElementsAre(1, 0));
}

TEST_F(QuotesFetchTest, ASiteThatFailsLeavesItsSymbolsToTheNextAndTheCallAnswers) {
  // The probe cannot make the first site's server when asked for T:SITEFAILS.
  const FetchOutcome outcome = Fetch({"stockwatch", "canoe"}, {"V:LNX", "T:SITEFAILS"});
  ASSERT_TRUE(outcome.value) << outcome.error << ": " << outcome.message;
  const auto quotes = Quotes(outcome.value.get());
  ASSERT_EQ(quotes.size(), 1u);
  EXPECT_EQ(quotes[0].at("Symbol"), "'V:LNX'");
  EXPECT_EQ(quotes[0].at("Site"), "'canoe'");
  EXPECT_THAT(Problems(outcome.value.get()),
              ElementsAre(std::pair<std::string, std::string>(
                  "T:SITEFAILS", "stockwatch: no quote returned; canoe: no quote returned")));
}

// A site that takes the request and never answers costs one time-out per
// call: Canoe asks for one symbol a request, and after the first times out
// the call asks it no more.
TEST_F(QuotesFetchTest, ADeadSiteCostsOneTimeOutAndLeavesItsSymbolsToTheNext) {
  e2e::AlteredDemoSite altered;
  altered.Hold("/fq/canoe/");
  environment_.Set("http_proxy", altered.ProxyUrl());
  environment_.Set("KORVANE_PROBE_TIMEOUT", "2");
  const FetchOutcome failedOver = Fetch({"canoe", "yahoo"}, {"T:ABC", "Q:ABCD", "Z:AB"});
  ASSERT_TRUE(failedOver.value) << failedOver.error << ": " << failedOver.message;
  const auto quotes = Quotes(failedOver.value.get());
  ASSERT_EQ(quotes.size(), 3u);
  for (const auto& quote : quotes)
    EXPECT_EQ(quote.at("Site"), "'yahoo'") << quote.at("Symbol");
  EXPECT_TRUE(Problems(failedOver.value.get()).empty());
  EXPECT_EQ(altered.HeldCount(), 1);
  const FetchOutcome alone = Fetch({"canoe"}, {"T:ABC", "Q:ABCD"});
  ASSERT_TRUE(alone.value) << alone.error << ": " << alone.message;
  EXPECT_THAT(
      Problems(alone.value.get()),
      ElementsAre(std::pair<std::string, std::string>("T:ABC", "canoe: timed out after 2 s"),
                  std::pair<std::string, std::string>("Q:ABCD", "canoe: timed out after 2 s")));
  EXPECT_EQ(altered.HeldCount(), 2);
}

TEST_F(QuotesFetchTest, BadArgumentsAreRefusedWithoutAWorker) {
  for (const std::vector<std::string>& sites :
       {std::vector<std::string>{}, {"nowhere"}, {"yahoo", "yahoo"}}) {
    const FetchOutcome outcome = Fetch(sites, {"T:ABC"});
    EXPECT_EQ(outcome.error, "Korvane.Error.InvalidArgument") << outcome.message;
  }
  const FetchOutcome tooMany =
      Fetch({"yahoo"}, std::vector<std::string>(kFetchSymbolLimit + 1, "T:ABC"));
  EXPECT_EQ(tooMany.error, "Korvane.Error.InvalidArgument") << tooMany.message;
  const FetchOutcome none = Fetch({"yahoo"}, {});
  ASSERT_TRUE(none.value);
  EXPECT_TRUE(Quotes(none.value.get()).empty());
  EXPECT_TRUE(runningCounts_.empty());
}

TEST_F(QuotesFetchTest, ACallerThatLeavesEndsItsWorkerAndGivesBackItsPlace) {
  GObjectPtr<GDBusConnection> leaving = bus_.Connect();
  GObjectPtr<GDBusConnection> staying = bus_.Connect();
  const auto left = FetchLater(leaving.get(), {"stockwatch"}, {"T:STALL"});
  const auto stays = FetchLater(staying.get(), {"stockwatch"}, {"T:STALL"});
  ASSERT_TRUE(RunMainLoopUntil([&] { return quotes_.Running() == 2; }));
  g_dbus_connection_close_sync(leaving.get(), nullptr, nullptr);
  ASSERT_TRUE(RunMainLoopUntil([&] { return quotes_.Running() == 1; }));
  EXPECT_FALSE(stays->done);
  quotes_.EndAll();
  ASSERT_TRUE(RunMainLoopUntil([&] { return stays->done; }));
  EXPECT_EQ(stays->error, "org.freedesktop.DBus.Error.Failed");
}

// A bound on the workers a bus of callers can make the service start: past
// it a call is refused at once, and a place given back is taken again.
TEST_F(QuotesFetchTest, CallsPastTheRunningLimitAreRefusedUntilAPlaceIsFree) {
  GObjectPtr<GDBusConnection> caller = bus_.Connect();
  std::vector<std::shared_ptr<FetchOutcome>> stalled;
  for (std::size_t i = 0; i < QuotesService::kRunningLimit; ++i)
    stalled.push_back(FetchLater(caller.get(), {"stockwatch"}, {"T:STALL"}));
  ASSERT_TRUE(RunMainLoopUntil([&] { return quotes_.Running() == QuotesService::kRunningLimit; }));
  const FetchOutcome refused = Fetch({"yahoo"}, {"Q:ABCD"});
  EXPECT_EQ(refused.error, "org.freedesktop.DBus.Error.LimitsExceeded") << refused.message;
  EXPECT_EQ(quotes_.Running(), QuotesService::kRunningLimit);
  for (const auto& call : stalled)
    EXPECT_FALSE(call->done);
  quotes_.EndAll();
  ASSERT_TRUE(RunMainLoopUntil([&] { return quotes_.Running() == 0; }));
  const FetchOutcome taken = Fetch({"yahoo"}, {"Q:ABCD"});
  ASSERT_TRUE(taken.value) << taken.message;
  EXPECT_EQ(Quotes(taken.value.get()).at(0).at("Symbol"), "'Q:ABCD'");
}

TEST_F(QuotesFetchTest, ACallThatNeverEndsHoldsUpNoOtherCaller) {
  GObjectPtr<GDBusConnection> stuckCaller = bus_.Connect();
  GObjectPtr<GDBusConnection> quickCaller = bus_.Connect();
  const auto stuck = FetchLater(stuckCaller.get(), {"stockwatch"}, {"T:STALL"});
  ASSERT_TRUE(RunMainLoopUntil([&] { return quotes_.Running() == 1; }));
  const auto quick = FetchLater(quickCaller.get(), {"yahoo"}, {"Q:ABCD"});
  ASSERT_TRUE(RunMainLoopUntil([&] { return quick->done; }, std::chrono::seconds(120)));
  ASSERT_TRUE(quick->value) << quick->message;
  EXPECT_EQ(Quotes(quick->value.get()).at(0).at("Symbol"), "'Q:ABCD'");
  EXPECT_FALSE(stuck->done);
  // Ending the service ends the worker and answers its caller.
  quotes_.EndAll();
  ASSERT_TRUE(RunMainLoopUntil([&] { return stuck->done; }));
  EXPECT_EQ(stuck->error, "org.freedesktop.DBus.Error.Failed");
  EXPECT_EQ(quotes_.Running(), 0u);
}

}  // namespace
}  // namespace korvane
