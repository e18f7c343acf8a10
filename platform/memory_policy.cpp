#include "platform/memory_policy.h"

#include <glib.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace korvane {

// The command.
//
// A run keeps every row of every table until it prints them: tens of
// megabytes for a long list, each 4 KiB page of it a fault on first touch,
// and a fault costs some 10 us on a virtual machine (7,000 of them were
// 40 % of a 20,000-symbol run's CPU). So the heap gets its room ahead, in
// one stretch that asks the kernel for 2 MiB pages, and keeps it: large
// blocks (a batch's table) come from the heap too, where the next batch
// finds them again instead of mapping fresh pages. Where the kernel gives
// no large pages the advice changes nothing.
void SetCommandMemoryPolicy() {
  constexpr std::uintptr_t kLargePage = 2u << 20;
  constexpr int kRoom = 64 << 20;
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 2 * kRoom);
  mallopt(M_TOP_PAD, kRoom);
  const auto before = reinterpret_cast<std::uintptr_t>(sbrk(0));
  void* volatile block = std::malloc(256 << 10);  // grows the heap by the room
  std::free(block);
  const auto after = reinterpret_cast<std::uintptr_t>(sbrk(0));
  const std::uintptr_t first = (before + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t last = after & ~(kLargePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// The router.
//
// It relays tables of megabytes. Once the first such block is freed, glibc
// raises its mmap and trim thresholds to that size, and a burst of tables
// then leaves tens of megabytes at the top of a thread's arena, where
// malloc_trim does not reach. Fixed thresholds (glibc's defaults) map large
// blocks on their own and hand them back when freed.
//
// GLib before 2.76 keeps freed slices in caches it never gives back; a
// process that lives through many large tables is better off with malloc.
// GLib reads G_SLICE in its own constructor, before main, so a router
// started without it starts itself again with it; its workers inherit it.
// A value of the user's own stands.
void SetRouterMemoryPolicy(char** argv) {
  if (g_getenv("G_SLICE") == nullptr) {
    g_setenv("G_SLICE", "always-malloc", TRUE);
    execv("/proc/self/exe", argv);
    // Started again or not, the router runs; without the setting it only
    // holds on to more memory.
  }
  mallopt(M_TRIM_THRESHOLD, 128 * 1024);
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

// Relaying a run's events takes memory (GDBus's buffers, a mapped table)
// that stays with the process unless it is handed back. Once the signals
// and hosts have gone quiet for a moment, it is: every relayed signal and
// every host that leaves puts the trim off again, so that a long run is
// trimmed after its end, not somewhere inside it, and a burst of hosts
// leaving a second after the last one has gone.
//
// The router writes a signal faster than the bus takes it when many hosts
// run at once, and each signal waiting to go out is memory that GDBus's
// own thread frees only as it writes it: after thirty 400-batch runs, tens
// of megabytes were freed after the router had gone quiet, and a trim then
// had found them still in use. So the trim waits for the bus connection's
// queue to be written out.
namespace {

constexpr gint64 kQuietMicroseconds = G_USEC_PER_SEC;
bool routerTrimPending = false;
gint64 routerLastActivity = 0;

void TrimAfterFlush(GObject* bus, GAsyncResult* result, gpointer) {
  // A bus that has gone wrote nothing more either.
  g_dbus_connection_flush_finish(G_DBUS_CONNECTION(bus), result, nullptr);
  malloc_trim(0);
}

void ScheduleRouterTrim(GDBusConnection* bus, gint64 delay) {
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay / 1000) + 1,
      [](gpointer bus) -> gboolean {
        const gint64 quietFor = g_get_monotonic_time() - routerLastActivity;
        if (quietFor < kQuietMicroseconds) {
          ScheduleRouterTrim(G_DBUS_CONNECTION(bus), kQuietMicroseconds - quietFor);
          return G_SOURCE_REMOVE;
        }
        routerTrimPending = false;
        g_dbus_connection_flush(G_DBUS_CONNECTION(bus), nullptr, TrimAfterFlush, nullptr);
        return G_SOURCE_REMOVE;
      },
      g_object_ref(bus), g_object_unref);
}

}  // namespace

void TrimRouterHeapWhenQuiet(GDBusConnection* bus) {
  routerLastActivity = g_get_monotonic_time();
  if (routerTrimPending) return;
  routerTrimPending = true;
  ScheduleRouterTrim(bus, kQuietMicroseconds);
}

// The workers.
//
// A large reply's quote table and its encoding are megabytes of fresh
// memory, and on a virtual machine every page of it costs a fault: malloc
// asked for transparent huge pages takes about half the worker's CPU off a
// 1 MiB reply. A choice of the user's own in GLIBC_TUNABLES stands.
std::string WorkerMallocTunables(const char* inherited) {
  std::string tunables = inherited != nullptr ? inherited : "";
  if (tunables.find("glibc.malloc.hugetlb") == std::string::npos)
    tunables += (tunables.empty() ? "" : ":") + std::string("glibc.malloc.hugetlb=1");
  return tunables;
}

// A run's last table has been sent when the run ends, and a large one
// should not keep the process big while it waits for the next run. The
// bus sends (and frees) the messages that the run's last events queued a
// moment later, hence the second trim.
namespace {

constexpr guint kLateTrimSeconds = 1;
bool lateTrimPending = false;

gboolean TrimLate(gpointer) {
  lateTrimPending = false;
  malloc_trim(0);
  return G_SOURCE_REMOVE;
}

}  // namespace

void ReturnFreeMemoryAfterRun() {
  malloc_trim(0);
  if (lateTrimPending) return;
  lateTrimPending = true;
  g_timeout_add_seconds(kLateTrimSeconds, TrimLate, nullptr);
}

}  // namespace korvane
