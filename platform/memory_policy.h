#pragma once

#include <gio/gio.h>

#include <string>

namespace korvane {

// How each program of the tree uses its heap, and why: the one place where
// any of them sets a malloc policy or hands memory back. Each section
// belongs to one kind of process.

// korvane, the command: call first thing in main.
void SetCommandMemoryPolicy();

// korvane-server, the router: call first thing in main, with main's argv
// (the router may start itself again, see the definition).
void SetRouterMemoryPolicy(char** argv);

// The router, after it has relayed a signal or seen a host or a worker go:
// once it has been quiet for a second, and every message it has queued on
// `bus` by then has been written out, the heap is trimmed.
void TrimRouterHeapWhenQuiet(GDBusConnection* bus);

// korvane-worker, the process of one host or one Fetch: the value its
// GLIBC_TUNABLES is to have, given the router's own (`inherited`, or
// null). glibc reads it only as a process starts, so the router puts it in
// the environment of every worker it starts.
std::string WorkerMallocTunables(const char* inherited);

// A process that runs the server (a worker, or the command in its own
// process), when a download run ends: the heap is trimmed now, and once
// more a moment later.
void ReturnFreeMemoryAfterRun();

}  // namespace korvane
