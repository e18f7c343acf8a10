#pragma once

#include <gio/gio.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "bus/bus_call.h"
#include "bus/glib_ptr.h"
#include "bus/worker_link.h"

namespace korvane {

// The service as the bus sees it: the class object and every server
// object, each of them living in the worker process of the connection that
// created it. The router alone owns their identity: it numbers the objects
// across all workers, chooses each one's path, checks who calls, answers
// for ended and unknown paths, forwards calls to the owner's worker and its
// signals back to the owner, and never waits for a worker: one host's slow
// request holds up nobody else.
class Router {
 public:
  // The most host connections served at once when KORVANE_HOST_LIMIT says
  // nothing else: each has a worker process.
  static constexpr unsigned kDefaultHostLimit = 64;

  // Publishes the class object at once; raises when it cannot. `program`
  // is the executable started as a worker. Whenever the number of server
  // objects changes, `onObjectCount` is told the new one.
  Router(GDBusConnection* connection, std::string program,
         std::function<void(std::size_t)> onObjectCount);
  ~Router();

  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  // Whether a call on `path` is the router's: the class object's and every
  // path below it, whether or not an object lives there.
  static bool Takes(std::string_view path);

  // Answers a call on one of the router's paths, in the order calls come.
  void Handle(const std::shared_ptr<BusCall>& call) noexcept;

  // Ends every object and tells every worker to end.
  void EndAll() noexcept;

 private:
  // A host connection and its worker.
  struct Host {
    std::shared_ptr<WorkerLink> worker;
    std::set<std::uint64_t> objects;
    bool toldUndelivered = false;  // a signal that could not be sent is told once
  };
  struct Object {
    std::string owner;
    bool releasing = false;  // its Release is on its way: it takes no more calls
  };

  void Dispatch(const std::shared_ptr<BusCall>& call);
  bool Admits(BusCall& call, std::uint64_t number) const;
  void Create(const std::shared_ptr<BusCall>& call);
  void Created(const std::string& owner, std::uint64_t number, BusCall& call, GDBusMessage* reply);
  void Forward(const std::shared_ptr<BusCall>& call, std::uint64_t number);
  void Released(std::uint64_t number, bool ended);
  void Introspect(BusCall& call) const;
  Host& AddHost(const std::string& owner);
  std::shared_ptr<WorkerLink> TakeSpare(const std::string& owner, WorkerLink::Events events);
  void StartSpare() noexcept;
  void RelaySignal(const std::string& owner, GDBusMessage* signal);
  void EndHost(const std::string& owner, bool workerLost) noexcept;
  void CountChanged();

  GObjectPtr<GDBusConnection> connection_;
  std::string program_;
  std::function<void(std::size_t)> onObjectCount_;
  const unsigned hostLimit_;
  std::map<std::string, Host> hosts_;  // by unique bus name
  // A worker started before anyone needs it, so that a new host's Create
  // does not wait for a process to start.
  std::shared_ptr<WorkerLink> spare_;
  std::map<std::uint64_t, Object> objects_;  // by number
  std::uint64_t lastNumber_ = 0;             // numbers are never given twice
  bool stopping_ = false;                    // no new spare once the service ends
  guint registration_ = 0;
  guint ownerSubscription_ = 0;
};

}  // namespace korvane
