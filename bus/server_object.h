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

// One QuoteServer published on the bus for the connection that created it:
// it answers that connection's calls, refuses everyone else's, and sends its
// events to that connection alone.
class ServerObject final : public QuoteServerEvents,
                           public std::enable_shared_from_this<ServerObject> {
 public:
  // Creates the QuoteServer, raising what `createServer` raises. `onEnd` is
  // told once, when the object ends.
  ServerObject(GDBusConnection* connection, std::string path, std::string owner,
               const QuoteServerFactory& createServer, std::function<void(ServerObject&)> onEnd);
  ~ServerObject() override;

  ServerObject(const ServerObject&) = delete;
  ServerObject& operator=(const ServerObject&) = delete;

  // Publishes the object at its path; raises when the path cannot be taken.
  void Register();

  // Takes the object off the bus at once and ends its QuoteServer as soon as
  // no call into it is on the stack any more. Ending twice does nothing.
  void End() noexcept;

  const std::string& Path() const { return path_; }
  const std::string& Owner() const { return owner_; }

 private:
  class ServerFrame;

  static void OnMethodCall(GDBusConnection* connection, const gchar* sender, const gchar* path,
                           const gchar* interface, const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer self);
  void HandleCall(GDBusMethodInvocation* invocation, std::string_view method,
                  GVariant* parameters) noexcept;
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

  void Emit(const char* signal, GVariantPtr parameters);
  void Unregister() noexcept;
  void FinishEnd(bool insideServer) noexcept;

  GObjectPtr<GDBusConnection> connection_;
  std::string path_;
  std::string owner_;
  std::function<void(ServerObject&)> onEnd_;
  std::unique_ptr<QuoteServer> server_;
  guint registration_ = 0;
  int serverFrames_ = 0;  // calls into the QuoteServer, and its events, on the stack
  bool ended_ = false;
};

}  // namespace korvane
