// What the router and its workers cost a host: korvane-server of the build
// tree, started on a private bus, driven from here.
//
//   CreateForNewHost       Create on a fresh connection, hosts coming back
//                          to back or 300 ms apart: takes a worker
//   CreateForExistingHost  Create on a connection that has its worker
//   RouterAnswersItself    a call the router answers alone (Peer.Ping):
//                          the bus round trip without the hop
//   RouterAnswersOnItsLoop a call on a server object that the router
//                          answers on its main loop (Introspect): the bus
//                          round trip and the router's dispatch, no hop
//   CallThroughWorker      SetWebSite of the site already chosen, which the
//                          worker answers at once
//   SignalThroughWorker    StartDownload of spaces, answered with one
//                          StatusChange from the worker
//   Memory                 resident size of the router and of one worker
//
// KORVANE_BENCH_SERVICE_DIR names the service directory of another build
// (an installed one's share/dbus-1/services), so that two builds can be
// measured alternately in one sitting.
//
// The hop of a call is CallThroughWorker minus RouterAnswersOnItsLoop, an
// upper bound: it includes the worker's own handling. The hop of a signal
// is SignalThroughWorker minus CallThroughWorker, per signal. Each latency
// benchmark also reports its median in milliseconds.

#include <benchmark/benchmark.h>
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/main_loop.h"
#include "support/private_bus.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using testing_support::Call;
using testing_support::CallBus;
using testing_support::PrivateBus;
using testing_support::Reply;
using testing_support::RunMainLoopUntil;
using testing_support::SignalLog;
using testing_support::TempDir;
using Clock = std::chrono::steady_clock;

constexpr char kClass[] = "Korvane.QuoteServerClass";
constexpr char kServer[] = "Korvane.QuoteServer";

// The build tree's server, or the one whose activation file is in
// KORVANE_BENCH_SERVICE_DIR: another build's, to measure side by side.
std::string ServiceDirectory() {
  const char* other = g_getenv("KORVANE_BENCH_SERVICE_DIR");
  return other != nullptr ? other : KORVANE_SERVER_SERVICE_DIR;
}

struct Bench {
  TempDir cache;
  PrivateBus bus{ServiceDirectory(),
                 {{"XDG_CACHE_HOME", cache.Path()},
                  {"DISPLAY", ""},
                  {"WAYLAND_DISPLAY", ""},
                  {"http_proxy", "http://127.0.0.1:9"},
                  {"G_MESSAGES_DEBUG", ""},
                  {"KORVANE_IDLE_EXIT_SECONDS", "300"}}};
};

// Ended with the program: the bus and the server it started go with it.
Bench& TheBench() {
  static Bench bench;
  return bench;
}

std::string Create(GDBusConnection* connection) {
  const Reply reply = Call(connection, "/Korvane/QuoteServer", kClass, "Create");
  if (!reply.Ok()) return {};
  const gchar* path = nullptr;
  g_variant_get(reply.value.get(), "(&o)", &path);
  return path;
}

double Milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

void ReportMedian(benchmark::State& state, std::vector<double> samples) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  state.counters["median_ms"] = samples[samples.size() / 2];
}

// Times one step of each iteration by hand, so that the set-up around it
// stays out of the figure.
template <typename Step>
std::vector<double> TimeSteps(benchmark::State& state, Step&& step) {
  std::vector<double> samples;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!step()) {
      state.SkipWithError("the call failed");
      break;
    }
    const auto elapsed = Clock::now() - start;
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    samples.push_back(Milliseconds(elapsed));
  }
  return samples;
}

void CreateForNewHost(benchmark::State& state) {
  Bench& bench = TheBench();
  std::vector<double> samples;
  const auto pause = std::chrono::milliseconds(state.range(0));
  for (auto _ : state) {
    // Hosts that come now and then find a worker ready; hosts that come
    // back to back may wait for one to start.
    testing_support::RunMainLoopFor(pause);
    GObjectPtr<GDBusConnection> host = bench.bus.Connect();
    const auto start = Clock::now();
    const bool created = !Create(host.get()).empty();
    const auto elapsed = Clock::now() - start;
    if (!created) {
      state.SkipWithError("Create failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    samples.push_back(Milliseconds(elapsed));
    // The host leaves, and its worker with it.
    g_dbus_connection_close_sync(host.get(), nullptr, nullptr);
  }
  ReportMedian(state, samples);
}
BENCHMARK(CreateForNewHost)
    ->Arg(0)
    ->Arg(300)
    ->ArgName("pause_ms")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30);

void CreateForExistingHost(benchmark::State& state) {
  GObjectPtr<GDBusConnection> host = TheBench().bus.Connect();
  Create(host.get());
  std::string path;
  std::vector<double> samples = TimeSteps(state, [&] {
    if (!path.empty()) Call(host.get(), path, kServer, "Release");
    path = Create(host.get());
    return !path.empty();
  });
  ReportMedian(state, samples);
  g_dbus_connection_close_sync(host.get(), nullptr, nullptr);
}
BENCHMARK(CreateForExistingHost)->UseManualTime()->Unit(benchmark::kMillisecond);

void RouterAnswersItself(benchmark::State& state) {
  GObjectPtr<GDBusConnection> host = TheBench().bus.Connect();
  Create(host.get());
  ReportMedian(state, TimeSteps(state, [&] {
                 return Call(host.get(), "/", "org.freedesktop.DBus.Peer", "Ping").Ok();
               }));
  g_dbus_connection_close_sync(host.get(), nullptr, nullptr);
}
BENCHMARK(RouterAnswersItself)->UseManualTime()->Unit(benchmark::kMicrosecond);

void RouterAnswersOnItsLoop(benchmark::State& state) {
  GObjectPtr<GDBusConnection> host = TheBench().bus.Connect();
  const std::string path = Create(host.get());
  ReportMedian(
      state, TimeSteps(state, [&] {
        return Call(host.get(), path, "org.freedesktop.DBus.Introspectable", "Introspect").Ok();
      }));
  g_dbus_connection_close_sync(host.get(), nullptr, nullptr);
}
BENCHMARK(RouterAnswersOnItsLoop)->UseManualTime()->Unit(benchmark::kMicrosecond);

void CallThroughWorker(benchmark::State& state) {
  GObjectPtr<GDBusConnection> host = TheBench().bus.Connect();
  const std::string path = Create(host.get());
  Call(host.get(), path, kServer, "SetWebSite", g_variant_new("(i)", 1));
  ReportMedian(state, TimeSteps(state, [&] {
                 return Call(host.get(), path, kServer, "SetWebSite", g_variant_new("(i)", 1)).Ok();
               }));
  g_dbus_connection_close_sync(host.get(), nullptr, nullptr);
}
BENCHMARK(CallThroughWorker)->UseManualTime()->Unit(benchmark::kMicrosecond);

void SignalThroughWorker(benchmark::State& state) {
  GObjectPtr<GDBusConnection> host = TheBench().bus.Connect();
  SignalLog signals(host.get());
  const std::string path = Create(host.get());
  Call(host.get(), path, kServer, "SetWebSite", g_variant_new("(i)", 1));
  std::size_t calls = 0;
  ReportMedian(state, TimeSteps(state, [&] {
                 const bool ok = Call(host.get(), path, kServer, "StartDownload",
                                      g_variant_new("((qv))", 8, g_variant_new_string("   ")))
                                     .Ok();
                 ++calls;
                 // Each call raises the same number of signals; the first
                 // one tells how many.
                 return ok && RunMainLoopUntil([&] { return signals.Entries().size() >= calls; });
               }));
  if (calls != 0) {
    state.counters["signals_per_call"] =
        static_cast<double>(signals.Entries().size()) / static_cast<double>(calls);
  }
  g_dbus_connection_close_sync(host.get(), nullptr, nullptr);
}
BENCHMARK(SignalThroughWorker)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A size from /proc/<pid>/status (VmRSS, RssAnon), in kB.
double ResidentKilobytes(pid_t pid, const std::string& field = "VmRSS:") {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size()));
  }
  return 0;
}

// The worker of the router: its one child.
pid_t ChildOf(pid_t parent) {
  const std::vector<pid_t> children = testing_support::ChildrenOf(parent);
  return children.empty() ? 0 : children.front();
}

void Memory(benchmark::State& state) {
  GObjectPtr<GDBusConnection> host = TheBench().bus.Connect();
  const std::string path = Create(host.get());
  Call(host.get(), path, kServer, "SetWebSite", g_variant_new("(i)", 1));
  Call(host.get(), path, kServer, "StartDownload",
       g_variant_new("((qv))", 8, g_variant_new_string("   ")));
  const Reply owner = CallBus(host.get(), "GetConnectionUnixProcessID",
                              g_variant_new("(s)", "Korvane.QuoteServer"));
  guint32 router = 0;
  if (owner.Ok()) g_variant_get(owner.value.get(), "(u)", &router);
  // Other benchmarks' hosts have left; wait until theirs are gone.
  RunMainLoopUntil([&] { return ChildOf(static_cast<pid_t>(router)) != 0; });
  for (auto _ : state) {
  }
  state.counters["router_rss_kB"] = ResidentKilobytes(static_cast<pid_t>(router));
  const pid_t worker = ChildOf(static_cast<pid_t>(router));
  state.counters["worker_rss_kB"] = ResidentKilobytes(worker);
  // Most of a resident size is pages of shared libraries, which the router
  // and every worker share; what each has of its own is the anonymous part.
  state.counters["router_anon_kB"] = ResidentKilobytes(static_cast<pid_t>(router), "RssAnon:");
  state.counters["worker_anon_kB"] = ResidentKilobytes(worker, "RssAnon:");
  g_dbus_connection_close_sync(host.get(), nullptr, nullptr);
}
BENCHMARK(Memory)->Iterations(1);

}  // namespace
}  // namespace korvane
