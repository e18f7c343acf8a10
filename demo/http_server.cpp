#include "demo/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace korvane {
namespace {

constexpr std::size_t kMaxHeaderBytes = 64 * 1024;

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

class SocketStream final : public ConnectionStream {
 public:
  explicit SocketStream(int socket) : socket_(socket) {}

  long Receive(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::recv(socket_, buffer, size, 0);
      if (n < 0 && errno == EINTR) continue;
      return static_cast<long>(n);
    }
  }

  bool SendAll(std::string_view data) override { return WriteAll(socket_, data); }

 private:
  int socket_;
};

// Parses the request head (everything before the blank line). `version`
// receives the protocol version of the request line.
bool ParseHead(const std::string& head, HttpRequest& request, std::string& version) {
  std::istringstream lines(head);
  std::string line;
  if (!std::getline(lines, line)) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  std::istringstream first(line);
  if (!(first >> request.method >> request.target >> version)) return false;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    request.headers[Lower(line.substr(0, colon))] = Trim(line.substr(colon + 1));
  }
  constexpr std::string_view kScheme = "http://";
  if (Lower(request.target.substr(0, kScheme.size())) == kScheme) {
    request.viaProxy = true;
    const std::string rest = request.target.substr(kScheme.size());
    // "http://host?query" has an empty path: it stands for "/".
    const auto pathStart = rest.find_first_of("/?");
    request.host = rest.substr(0, pathStart);
    request.path = pathStart == std::string::npos ? "/" : rest.substr(pathStart);
    if (request.path.front() == '?') request.path.insert(0, "/");
  } else {
    request.host = request.headers["host"];
    request.path = request.target;
  }
  return true;
}

// HTTP/1.1 keeps the connection unless told to close it; HTTP/1.0 closes it
// unless told to keep it.
bool KeepsAlive(const HttpRequest& request, const std::string& version) {
  const auto found = request.headers.find("connection");
  const std::string tokens = found == request.headers.end() ? "" : Lower(found->second);
  if (version == "HTTP/1.0") return tokens.find("keep-alive") != std::string::npos;
  return tokens.find("close") == std::string::npos;
}

// The length of a request body that follows the head; 0 when there is none
// or it cannot be read.
std::size_t BodyLength(const HttpRequest& request) {
  const auto found = request.headers.find("content-length");
  if (found == request.headers.end()) return 0;
  try {
    return static_cast<std::size_t>(std::stoull(found->second));
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace

HttpServer::HttpServer(HttpHandler handler, std::uint16_t port, StreamFactory streams)
    : handler_(std::move(handler)),
      streams_(std::move(streams)),
      listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  if (!listener_.IsOpen()) throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
  const int yes = 1;
  ::setsockopt(listener_.Get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_.Get(), 64) != 0) {
    const std::string reason = std::strerror(errno);
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + reason);
  }
  socklen_t length = sizeof address;
  ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

HttpServer::~HttpServer() {
  stopping_ = true;
  acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    for (int connection : connections_)
      ::shutdown(connection, SHUT_RDWR);
  }
  for (Worker& worker : workers_)
    worker.thread.join();
}

std::string HttpServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

void HttpServer::AcceptLoop() {
  while (!stopping_) {
    pollfd waiting{listener_.Get(), POLLIN, 0};
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const int connection = ::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    ++accepted_;
    ReapFinishedWorkers();
    {
      std::lock_guard lock(mutex_);
      connections_.push_back(connection);
    }
    Worker& worker = workers_.emplace_back();
    worker.thread = std::thread([this, connection, &worker] {
      Serve(connection);
      worker.done = true;
    });
  }
}

void HttpServer::ReapFinishedWorkers() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    if (it->done) {
      it->thread.join();
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void HttpServer::Serve(int connection) {
  // Closed after it has left the list, so that the destructor never shuts
  // down a number that has been given to another descriptor.
  FileDescriptor owned(connection);
  std::unique_ptr<ConnectionStream> stream;
  if (streams_) {
    stream = streams_(connection);
  } else {
    stream = std::make_unique<SocketStream>(connection);
  }
  std::string buffer;
  char chunk[8192];
  bool open = stream != nullptr;
  while (open && !stopping_) {
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
      if (buffer.size() > kMaxHeaderBytes) {
        open = false;
        break;
      }
      const long n = stream->Receive(chunk, sizeof chunk);
      if (n <= 0) {
        open = false;
        break;
      }
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
    if (!open) break;
    HttpRequest request;
    std::string version;
    const bool parsed = ParseHead(buffer.substr(0, end), request, version);
    buffer.erase(0, end + 4);
    // A body is read and dropped, so that the next request on a kept-alive
    // connection starts where it should.
    std::size_t bodyLeft = parsed ? BodyLength(request) : 0;
    const std::size_t buffered = std::min(bodyLeft, buffer.size());
    buffer.erase(0, buffered);
    bodyLeft -= buffered;
    while (bodyLeft > 0) {
      const long n = stream->Receive(chunk, std::min(bodyLeft, sizeof chunk));
      if (n <= 0) break;
      bodyLeft -= static_cast<std::size_t>(n);
    }
    if (bodyLeft > 0) break;
    HttpResponse response;
    if (!parsed) {
      response = {400, "Bad Request", "text/plain", "bad request\n", false, {}};
    } else {
      try {
        response = handler_(request);
      } catch (const std::exception& error) {
        response = {500, "Internal Server Error", "text/plain", error.what(), false, {}};
      }
    }
    if (response.closeWithoutReply) break;
    const bool keepAlive = parsed && KeepsAlive(request, version);
    std::string reply = "HTTP/1.1 " + std::to_string(response.status) + " " + response.reason +
                        "\r\nContent-Type: " + response.contentType +
                        "\r\nContent-Length: " + std::to_string(response.body.size()) + "\r\n";
    for (const auto& [name, value] : response.headers)
      reply += name + ": " + value + "\r\n";
    reply += keepAlive ? "\r\n" : "Connection: close\r\n\r\n";
    if (request.method != "HEAD") reply += response.body;
    open = stream->SendAll(reply) && keepAlive;
  }
  stream.reset();
  std::lock_guard lock(mutex_);
  connections_.erase(std::find(connections_.begin(), connections_.end(), connection));
}

}  // namespace korvane
