// The demo site behind a real HTTP server on 127.0.0.1, spoken to through a
// raw socket, as a client that uses it as its HTTP proxy would.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "demo/demo_site.h"
#include "demo/http_server.h"
#include "page_reading.h"
#include "sample_quotes.h"
#include "sites/site_table.h"

namespace korvane::demo {
namespace {

struct Reply {
  std::string head;
  std::string body;
  bool closed = false;  // the server closed the connection after it
};

class Connection {
 public:
  explicit Connection(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{10, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Connection() { ::close(fd_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Connected() const { return connected_; }

  void Send(const std::string& request) {
    ASSERT_EQ(::send(fd_, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
  }

  // Reads one reply: the head, then as many body bytes as Content-Length
  // says (none for a HEAD request); `closed` tells whether the connection
  // ended right after.
  Reply Receive(bool headOnly = false) {
    Reply reply;
    std::size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos)
      if (!Fill()) {
        reply.closed = true;
        return reply;
      }
    reply.head = buffer_.substr(0, end + 4);
    buffer_.erase(0, end + 4);
    const auto length = reply.head.find("Content-Length: ");
    std::size_t size =
        headOnly || length == std::string::npos ? 0 : std::stoul(reply.head.substr(length + 16));
    while (buffer_.size() < size)
      if (!Fill()) break;
    reply.body = buffer_.substr(0, size);
    buffer_.erase(0, size);
    if (reply.head.find("Connection: close") != std::string::npos) reply.closed = !Fill();
    return reply;
  }

  // True when the server closed the connection without sending anything.
  bool ClosedSilently() { return !Fill() && buffer_.empty(); }

 private:
  bool Fill() {
    char chunk[4096];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  int fd_ = -1;
  bool connected_ = false;
  std::string buffer_;
};

std::string ProxyGet(const std::string& url) {
  const auto hostStart = url.find("//") + 2;
  const std::string host = url.substr(hostStart, url.find('/', hostStart) - hostStart);
  return "GET " + url + " HTTP/1.1\r\nHost: " + host + "\r\nProxy-Connection: Keep-Alive\r\n\r\n";
}

class ProxyTest : public ::testing::Test {
 protected:
  DemoSite site_{OptionsAt([] { return testing::kSampleTime; }, LayoutChoice::kBasic)};
  HttpServer server_{[this](const HttpRequest& request) { return site_.Handle(request); }};
};

TEST_F(ProxyTest, YahooRequestInAbsoluteFormIsAnswered) {
  Connection connection(server_.Port());
  ASSERT_TRUE(connection.Connected());
  connection.Send(ProxyGet(std::string(WebSiteOf(vlYahoo).quoteUrl) + "ABC.TO+ABC_pa.TO"));
  const Reply reply = connection.Receive();
  EXPECT_TRUE(reply.head.starts_with("HTTP/1.1 200 OK\r\n"));
  const auto lines = testing::Terminated(reply.body, "\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(lines[1].starts_with("\"ABC_pa.TO\",\"TORONTO\","));
}

TEST_F(ProxyTest, CanoeRequestInAbsoluteFormIsAnswered) {
  Connection connection(server_.Port());
  connection.Send(ProxyGet(std::string(WebSiteOf(vlCanoe).quoteUrl) + "ABC-T"));
  EXPECT_EQ(testing::CanoeCells(connection.Receive().body).size(), 33u);
}

TEST_F(ProxyTest, StockwatchRequestInAbsoluteFormIsAnswered) {
  Connection connection(server_.Port());
  connection.Send(ProxyGet(std::string(WebSiteOf(vlStockwatch).quoteUrl) + "T:ABC+Q:ABCD"));
  const auto rows = testing::StockwatchBasicRows(connection.Receive().body);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1][0], "ABCD - Q");
}

TEST_F(ProxyTest, PlainRequestWithAnyHostIsAnswered) {
  Connection connection(server_.Port());
  connection.Send("GET /sw/quote.dbm?symbol=T:ABC HTTP/1.1\r\nHost: quotes.example\r\n\r\n");
  const Reply reply = connection.Receive();
  EXPECT_TRUE(reply.head.starts_with("HTTP/1.1 200 OK\r\n"));
  EXPECT_NE(reply.body.find(">Sym-X<"), std::string::npos);
}

TEST_F(ProxyTest, UnknownPathIsNotFoundWhateverTheHost) {
  Connection connection(server_.Port());
  connection.Send(ProxyGet("http://www.stockwatch.com/sw/nothing.dbm?symbol=T:ABC"));
  EXPECT_TRUE(connection.Receive().head.starts_with("HTTP/1.1 404 Not Found\r\n"));
  connection.Send(ProxyGet("http://download.finance.yahoo.com/"));
  EXPECT_TRUE(connection.Receive().head.starts_with("HTTP/1.1 404 Not Found\r\n"));
}

TEST_F(ProxyTest, KeptAliveConnectionServesSeveralRequests) {
  Connection connection(server_.Port());
  for (int i = 0; i < 3; ++i) {
    connection.Send(ProxyGet(std::string(WebSiteOf(vlYahoo).quoteUrl) + "ABCD"));
    const Reply reply = connection.Receive();
    EXPECT_FALSE(reply.closed);
    EXPECT_TRUE(reply.body.starts_with("\"ABCD\","));
  }
  EXPECT_EQ(server_.ConnectionsAccepted(), 1);
}

TEST_F(ProxyTest, HeadRequestGetsNoBody) {
  Connection connection(server_.Port());
  connection.Send("HEAD /sw/qqidx.dbm? HTTP/1.1\r\nHost: x\r\n\r\n");
  const Reply head = connection.Receive(true);
  EXPECT_TRUE(head.head.starts_with("HTTP/1.1 200 OK\r\n"));
  // The next reply on the connection starts right after the head.
  connection.Send(ProxyGet(std::string(WebSiteOf(vlYahoo).quoteUrl) + "ABCD"));
  EXPECT_TRUE(connection.Receive().body.starts_with("\"ABCD\","));
}

TEST_F(ProxyTest, HangUpSymbolClosesTheConnectionSilently) {
  Connection connection(server_.Port());
  connection.Send(ProxyGet(std::string(WebSiteOf(vlStockwatch).quoteUrl) + "T:HANGUP"));
  EXPECT_TRUE(connection.ClosedSilently());
}

TEST_F(ProxyTest, EmptySymbolGivesAnEmptyBody) {
  Connection connection(server_.Port());
  connection.Send(ProxyGet(std::string(WebSiteOf(vlYahoo).quoteUrl) + "EMPTY.TO"));
  const Reply reply = connection.Receive();
  EXPECT_NE(reply.head.find("Content-Length: 0\r\n"), std::string::npos);
  EXPECT_TRUE(reply.body.empty());
}

// The server under the site, on its own.

class RecordingServerTest : public ::testing::Test {
 protected:
  HttpRequest Last() {
    std::lock_guard lock(mutex_);
    return last_;
  }

  std::mutex mutex_;
  HttpRequest last_;
  HttpServer server_{[this](const HttpRequest& request) {
    std::lock_guard lock(mutex_);
    last_ = request;
    return HttpResponse{200, "OK", "text/plain", "ok", false, {}};
  }};
};

TEST_F(RecordingServerTest, AbsoluteTargetIsSplitIntoHostAndPath) {
  Connection connection(server_.Port());
  connection.Send(ProxyGet("http://www.stockwatch.com/sw/quote.dbm?symbol=T:ABC"));
  connection.Receive();
  const HttpRequest request = Last();
  EXPECT_TRUE(request.viaProxy);
  EXPECT_EQ(request.host, "www.stockwatch.com");
  EXPECT_EQ(request.path, "/sw/quote.dbm?symbol=T:ABC");
}

TEST_F(RecordingServerTest, AbsoluteTargetWithoutPathKeepsItsQuery) {
  Connection connection(server_.Port());
  connection.Send("GET HTTP://Quotes.Example?x=1 HTTP/1.1\r\nHost: Quotes.Example\r\n\r\n");
  connection.Receive();
  const HttpRequest request = Last();
  EXPECT_TRUE(request.viaProxy);
  EXPECT_EQ(request.host, "Quotes.Example");
  EXPECT_EQ(request.path, "/?x=1");
}

TEST_F(RecordingServerTest, RequestBodyIsSkippedOnAKeptAliveConnection) {
  Connection connection(server_.Port());
  connection.Send("POST /first HTTP/1.1\r\nHost: x\r\nContent-Length: 11\r\n\r\nhello world");
  EXPECT_EQ(connection.Receive().body, "ok");
  connection.Send("GET /second HTTP/1.1\r\nHost: x\r\n\r\n");
  const Reply reply = connection.Receive();
  EXPECT_EQ(reply.body, "ok");
  EXPECT_EQ(Last().path, "/second");
}

TEST_F(RecordingServerTest, Http10RequestClosesTheConnectionUnlessKeptAlive) {
  {
    Connection connection(server_.Port());
    connection.Send("GET /a HTTP/1.0\r\n\r\n");
    const Reply reply = connection.Receive();
    EXPECT_NE(reply.head.find("Connection: close"), std::string::npos);
    EXPECT_TRUE(reply.closed);
  }
  {
    Connection connection(server_.Port());
    connection.Send("GET /b HTTP/1.0\r\nConnection: keep-alive\r\n\r\n");
    const Reply reply = connection.Receive();
    EXPECT_EQ(reply.head.find("Connection: close"), std::string::npos);
    EXPECT_FALSE(reply.closed);
  }
}

TEST_F(RecordingServerTest, ConnectionCloseIsHonoured) {
  Connection connection(server_.Port());
  connection.Send("GET /a HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_TRUE(connection.Receive().closed);
}

}  // namespace
}  // namespace korvane::demo
