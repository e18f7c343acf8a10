#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "bus/glib_ptr.h"
#include "server/quote_server.h"

namespace korvane {

// How the bus layer gets its QuoteServers: the program passes its runtime's,
// tests pass one over fake windows.
using QuoteServerFactory = std::function<std::unique_ptr<QuoteServer>(QuoteServerEvents& host)>;

// One QuoteServer of a worker, published on the link to the router at the
// path the router chose: it answers the router's calls and sends its
// events back over the link. Who may call it is the router's business.
class ServerObject final : public QuoteServerEvents,
                           public std::enable_shared_from_this<ServerObject> {
 public:
  // Creates the QuoteServer, raising what `createServer` raises. `onEnd` is
  // told once, when the object ends.
  ServerObject(GDBusConnection* link, std::string path, const QuoteServerFactory& createServer,
               std::function<void(ServerObject&)> onEnd);
  ~ServerObject() override;

  ServerObject(const ServerObject&) = delete;
  ServerObject& operator=(const ServerObject&) = delete;

  // Publishes the object at its path; raises when the path cannot be taken.
  void Register();

  // Takes the object off the link at once and ends its QuoteServer as soon
  // as no call into it is on the stack any more. Ending twice does nothing.
  void End() noexcept;

  const std::string& Path() const { return path_; }

 private:
  class ServerFrame;

  static void OnMethodCall(GDBusConnection* connection, const gchar* sender, const gchar* path,
                           const gchar* interface, const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  void Dispatch(std::string_view method, GVariant* parameters);

  void SetWebSite(GVariant* parameters);
  void CancelDownload(GVariant* parameters);
  void StartDownload(GVariant* parameters);
  void ShowOriginal(GVariant* parameters);
  void Release(GVariant* parameters);

  // The QuoteServer's events.
  void StatusChange(const std::string& txtStatus) override;
  void DownloadComplete(const Variant& vQuotes) override;
  void DownloadAllDone() override;

  void Send(GDBusMessage* signal);
  void Unregister() noexcept;
  void FinishEnd(bool insideServer) noexcept;

  GObjectPtr<GDBusConnection> link_;
  std::string path_;
  std::function<void(ServerObject&)> onEnd_;
  std::unique_ptr<QuoteServer> server_;
  guint registration_ = 0;
  int serverFrames_ = 0;  // calls into the QuoteServer, and its events, on the stack
  bool ended_ = false;
};

}  // namespace korvane
