#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_descriptor.h"

namespace korvane {

struct HttpRequest {
  std::string method;
  std::string target;  // as sent: "/path?query", or "http://host/path?query" to a proxy
  std::string host;    // from the absolute target, else from the Host header
  std::string path;    // path and query, whichever form the target had
  std::map<std::string, std::string> headers;  // names in lower case
  bool viaProxy = false;                       // the target was in absolute form
};

struct HttpResponse {
  int status = 200;
  std::string reason = "OK";
  std::string contentType = "text/html; charset=utf-8";
  std::string body;
  // Closes the connection without writing anything: a server that dies.
  bool closeWithoutReply = false;
  // Further header lines ("Location", ...), written as they stand.
  std::vector<std::pair<std::string, std::string>> headers;
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

// The bytes of one connection: the socket itself, or a TLS session over it.
class ConnectionStream {
 public:
  virtual ~ConnectionStream() = default;
  // Up to `size` bytes; 0 at the end of the stream, less on an error.
  virtual long Receive(char* buffer, std::size_t size) = 0;
  virtual bool SendAll(std::string_view data) = 0;
};

// Makes the stream of an accepted socket, on the connection's own thread;
// none drops the connection (a failed TLS handshake). The server keeps the
// socket and closes it.
using StreamFactory = std::function<std::unique_ptr<ConnectionStream>(int socket)>;

// A small HTTP/1.1 server on 127.0.0.1, enough for a quote site: GET and
// HEAD, keep-alive, and requests in proxy (absolute) form. Each connection is
// served on a thread of its own; the handler may be called from several
// threads at once.
class HttpServer {
 public:
  // Binds 127.0.0.1:`port` (0 picks a free port) and starts serving, over
  // the streams `streams` makes, or over the plain sockets.
  explicit HttpServer(HttpHandler handler, std::uint16_t port = 0, StreamFactory streams = {});
  ~HttpServer();

  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  std::uint16_t Port() const { return port_; }
  std::string BaseUrl() const;  // "http://127.0.0.1:<port>"
  int ConnectionsAccepted() const { return accepted_; }

 private:
  void AcceptLoop();
  void Serve(int connection);

  HttpHandler handler_;
  StreamFactory streams_;
  FileDescriptor listener_;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> accepted_{0};
  std::mutex mutex_;
  struct Worker {
    std::thread thread;
    std::atomic<bool> done{false};
  };
  void ReapFinishedWorkers();

  std::vector<int> connections_;
  std::list<Worker> workers_;  // only the accepting thread changes the list
  std::thread acceptor_;
};

}  // namespace korvane
