#include "platform/curl_transfer.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "demo/http_server.h"
#include "platform/desktop_platform.h"
#include "support/scoped_env.h"
#include "util/error.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using testing_support::ScopedEnv;

// The requests a server has seen; the handler runs on the server's threads.
class RequestLog {
 public:
  void Add(const HttpRequest& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  std::vector<HttpRequest> All() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  std::mutex mutex_;
  std::vector<HttpRequest> requests_;
};

HttpHandler Replying(std::string body, RequestLog* log = nullptr) {
  return [body = std::move(body), log](const HttpRequest& request) {
    if (log != nullptr) log->Add(request);
    HttpResponse response;
    response.body = body;
    return response;
  };
}

// Holds a server's handler until the test is done with it.
class Gate {
 public:
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  void WaitUpTo(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    opened_.wait_for(lock, limit, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// Lets a held handler go however the test ends.
struct OpenAtEnd {
  Gate& gate;
  ~OpenAtEnd() { gate.Open(); }
};

// What the state handler saw at each report, as the download loop reads it.
struct StateReport {
  int state;
  long code;
  std::string info;
  bool executing;
};

class CurlTransferTest : public ::testing::Test {
 protected:
  CurlTransferTest() {
    // Whatever proxy the machine has must not decide where the tests go.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
      env_.Unset(name);
    }
  }

  CurlTransfer& MakeTransfer(std::chrono::milliseconds timeout = CurlTransfer::kDefaultTimeout,
                             std::shared_ptr<TransferStop> stop = nullptr) {
    transfer_ = std::make_unique<CurlTransfer>(
        [this](int state) {
          reports_.push_back({state, transfer_->ResponseCode(), transfer_->ResponseInfo(),
                              transfer_->StillExecuting()});
        },
        timeout, std::move(stop));
    return *transfer_;
  }

  std::vector<int> States() const {
    std::vector<int> states;
    for (const StateReport& report : reports_)
      states.push_back(report.state);
    return states;
  }

  // Fetches a request that must fail, and returns the one report it made.
  StateReport FetchFailing(const std::string& url) {
    EXPECT_THROW(transfer_->Fetch(url), Error);
    EXPECT_FALSE(transfer_->StillExecuting());
    EXPECT_THAT(States(), ElementsAre(kStateError));
    return reports_.empty() ? StateReport{} : reports_.back();
  }

  ScopedEnv env_;
  std::unique_ptr<CurlTransfer> transfer_;
  std::vector<StateReport> reports_;
};

TEST_F(CurlTransferTest, ReturnsTheBodyAndReportsResponseCompleted) {
  RequestLog log;
  HttpServer server(Replying("ABC.TO,1.25\r\n", &log));
  CurlTransfer& transfer = MakeTransfer();

  EXPECT_EQ(transfer.Fetch(server.BaseUrl() + "/d/quotes.csv?s=ABC.TO+XYZ"), "ABC.TO,1.25\r\n");
  EXPECT_THAT(States(), ElementsAre(kStateResponseCompleted));
  ASSERT_EQ(log.All().size(), 1u);
  EXPECT_EQ(log.All()[0].method, "GET");
  EXPECT_EQ(log.All()[0].path, "/d/quotes.csv?s=ABC.TO+XYZ");
  EXPECT_FALSE(log.All()[0].viaProxy);
}

struct StatusCase {
  int status;
  std::string reason;
  std::string body;
  bool failed;
  std::string info;  // of the failure
};

// A status that is not 2xx fails the request with the status and its reason
// phrase, whatever the body; a redirect is not followed. The proxy's page is
// the one body read whatever the status.
TEST_F(CurlTransferTest, FailsARequestWhoseStatusIsNot2xx) {
  const std::string proxyPage = "<head>Proxy Client Configuration</head>";
  const std::vector<StatusCase> cases = {
      {200, "OK", "quotes", false, ""},
      {203, "Non-Authoritative Information", "quotes", false, ""},
      {302, "Found", "moved", true, "Found"},
      {404, "Not Found", "\"ABC.TO\",1.5\r\n", true, "Not Found"},
      {500, "Internal Server Error", "oops", true, "Internal Server Error"},
      {503, "", "", true, "Service Unavailable"},
      {599, "", "", true, "HTTP status"},
      {418, "Caf\xE9 " + std::string(300, 'x'), "", true, "Caf\xC3\xA9 " + std::string(195, 'x')},
      {407, "Proxy Authentication Required", proxyPage, false, ""},
      {500, "Internal Server Error", proxyPage, false, ""},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.status) + " " + c.body);
    reports_.clear();
    RequestLog log;
    HttpServer server([&log, &c](const HttpRequest& request) {
      log.Add(request);
      HttpResponse response;
      response.status = c.status;
      response.reason = c.reason;
      response.body = c.body;
      // Followed, it would come back here as a second request.
      response.headers = {{"Location", "/moved"}};
      return response;
    });
    CurlTransfer& transfer = MakeTransfer();

    if (c.failed) {
      const StateReport report = FetchFailing(server.BaseUrl() + "/");
      EXPECT_EQ(report.code, c.status);
      EXPECT_EQ(report.info, c.info);
    } else {
      EXPECT_EQ(transfer.Fetch(server.BaseUrl() + "/"), c.body);
      EXPECT_THAT(States(), ElementsAre(kStateResponseCompleted));
    }
    EXPECT_EQ(log.All().size(), 1u);
  }
}

TEST_F(CurlTransferTest, KeepsTheConnectionForTheNextFetch) {
  HttpServer server(Replying("quotes"));
  CurlTransfer& transfer = MakeTransfer();

  EXPECT_EQ(transfer.Fetch(server.BaseUrl() + "/first"), "quotes");
  EXPECT_EQ(transfer.Fetch(server.BaseUrl() + "/second"), "quotes");
  EXPECT_EQ(server.ConnectionsAccepted(), 1);
}

TEST_F(CurlTransferTest, DecodesABodyThatIsNotUtf8FromWindows1252) {
  HttpServer server(Replying("\x80 1.5 caf\xE9 \x93q\x94"));
  CurlTransfer& transfer = MakeTransfer();

  EXPECT_EQ(transfer.Fetch(server.BaseUrl() + "/"),
            "\xE2\x82\xAC 1.5 caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D");
}

TEST_F(CurlTransferTest, KeepsAUtf8BodyByteForByte) {
  const std::string body = "\xE2\x82\xAC caf\xC3\xA9 \xF0\x9F\x93\x88";
  HttpServer server(Replying(body));
  CurlTransfer& transfer = MakeTransfer();

  EXPECT_EQ(transfer.Fetch(server.BaseUrl() + "/"), body);
}

// A port that is bound but not listening: connecting to it is refused, and no
// other program can take it while the test holds it.
class ClosedPort {
 public:
  ClosedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "cannot bind a port";
    }
    port_ = ntohs(address.sin_port);
  }
  ~ClosedPort() { ::close(fd_); }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(CurlTransferTest, ReportsARefusedConnectionAndRaises) {
  ClosedPort closed;
  MakeTransfer();

  const StateReport report = FetchFailing(closed.Url());
  EXPECT_EQ(report.code, CURLE_COULDNT_CONNECT);
  EXPECT_THAT(report.info, Not(IsEmpty()));
  EXPECT_EQ(transfer_->ResponseCode(), CURLE_COULDNT_CONNECT);
  EXPECT_EQ(transfer_->ResponseInfo(), report.info);
}

TEST_F(CurlTransferTest, ReportsAServerThatClosesWithoutReplying) {
  HttpServer server([](const HttpRequest&) {
    HttpResponse response;
    response.closeWithoutReply = true;
    return response;
  });
  MakeTransfer();

  const StateReport report = FetchFailing(server.BaseUrl() + "/");
  EXPECT_EQ(report.code, CURLE_GOT_NOTHING);
  EXPECT_THAT(report.info, Not(IsEmpty()));
}

TEST_F(CurlTransferTest, CutsOffAReplyOverTheSizeCap) {
  HttpServer server(Replying(std::string(17 * 1024 * 1024, 'x')));
  MakeTransfer();

  const StateReport report = FetchFailing(server.BaseUrl() + "/");
  EXPECT_EQ(report.code, CURLE_WRITE_ERROR);
  EXPECT_EQ(report.info, "Reply larger than 16 MiB");
}

TEST_F(CurlTransferTest, AcceptsAReplyOfExactlyTheSizeCap) {
  HttpServer server(Replying(std::string(CurlTransfer::kMaxReplyBytes, 'x')));
  CurlTransfer& transfer = MakeTransfer();

  EXPECT_EQ(transfer.Fetch(server.BaseUrl() + "/").size(), CurlTransfer::kMaxReplyBytes);
  EXPECT_THAT(States(), ElementsAre(kStateResponseCompleted));
}

TEST_F(CurlTransferTest, GivesUpWhenTheRequestTimesOut) {
  Gate gate;
  HttpServer server([&gate](const HttpRequest&) {
    gate.WaitUpTo(10s);
    return HttpResponse{};
  });
  const OpenAtEnd openAtEnd{gate};
  MakeTransfer(200ms);

  const StateReport report = FetchFailing(server.BaseUrl() + "/");
  EXPECT_EQ(report.code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_THAT(report.info, Not(IsEmpty()));
}

// The site never answers until the transfer has given up: only the stop
// can end the request, and it fails as a request does.
TEST_F(CurlTransferTest, AStopEndsTheRunningRequestAtOnce) {
  Gate gate;
  std::atomic<bool> arrived = false;
  HttpServer server([&](const HttpRequest&) {
    arrived = true;
    gate.WaitUpTo(60s);
    return HttpResponse{};
  });
  const OpenAtEnd openAtEnd{gate};
  const auto stop = std::make_shared<TransferStop>();
  MakeTransfer(CurlTransfer::kDefaultTimeout, stop);
  std::thread stopping([&] {
    while (!arrived)
      std::this_thread::sleep_for(1ms);
    stop->Stop();
  });
  const StateReport report = FetchFailing(server.BaseUrl() + "/held");
  stopping.join();
  EXPECT_EQ(report.code, CURLE_ABORTED_BY_CALLBACK);
  EXPECT_EQ(report.info, "Request stopped");
  // Stopped for good: the next request is not even sent.
  reports_.clear();
  EXPECT_THROW(transfer_->Fetch(server.BaseUrl() + "/later"), Error);
  EXPECT_EQ(server.ConnectionsAccepted(), 1);
}

TEST_F(CurlTransferTest, FetchesAgainAfterAFailedRequest) {
  std::atomic<bool> fail = true;
  HttpServer server([&fail](const HttpRequest&) {
    HttpResponse response;
    response.closeWithoutReply = fail;
    response.body = "back again";
    return response;
  });
  CurlTransfer& transfer = MakeTransfer();

  EXPECT_THROW(transfer.Fetch(server.BaseUrl() + "/"), Error);
  fail = false;
  EXPECT_EQ(transfer.Fetch(server.BaseUrl() + "/"), "back again");
  EXPECT_THAT(States(), ElementsAre(kStateError, kStateResponseCompleted));
}

TEST_F(CurlTransferTest, RefusesSchemesOtherThanHttp) {
  for (const char* url : {"file:///etc/hostname", "ftp://127.0.0.1/quotes"}) {
    SCOPED_TRACE(url);
    reports_.clear();
    MakeTransfer();

    EXPECT_EQ(FetchFailing(url).code, CURLE_UNSUPPORTED_PROTOCOL);
  }
}

TEST_F(CurlTransferTest, TakesTheProxyFromTheEnvironment) {
  RequestLog log;
  HttpServer proxy(Replying("from the proxy", &log));
  env_.Set("http_proxy", proxy.BaseUrl());
  CurlTransfer& transfer = MakeTransfer();

  EXPECT_EQ(transfer.Fetch("http://quotes.invalid/x?s=ABC"), "from the proxy");
  ASSERT_EQ(log.All().size(), 1u);
  EXPECT_TRUE(log.All()[0].viaProxy);
  EXPECT_EQ(log.All()[0].host, "quotes.invalid");
  EXPECT_EQ(log.All()[0].path, "/x?s=ABC");
}

TEST_F(CurlTransferTest, BypassesTheProxyForHostsInNoProxy) {
  RequestLog log;
  HttpServer site(Replying("direct", &log));
  HttpServer proxy(Replying("from the proxy"));
  env_.Set("http_proxy", proxy.BaseUrl());
  env_.Set("no_proxy", "127.0.0.1");
  CurlTransfer& transfer = MakeTransfer();

  EXPECT_EQ(transfer.Fetch(site.BaseUrl() + "/x"), "direct");
  EXPECT_EQ(proxy.ConnectionsAccepted(), 0);
  ASSERT_EQ(log.All().size(), 1u);
  EXPECT_FALSE(log.All()[0].viaProxy);
}

TEST_F(CurlTransferTest, IsExecutingOnlyWhileAFetchRuns) {
  HttpServer server(Replying("quotes"));
  CurlTransfer& transfer = MakeTransfer();
  EXPECT_FALSE(transfer.StillExecuting());

  transfer.Fetch(server.BaseUrl() + "/");
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_TRUE(reports_[0].executing);
  EXPECT_FALSE(transfer.StillExecuting());
}

TEST_F(CurlTransferTest, RefusesAFetchFromInsideARunningOne) {
  RequestLog log;
  HttpServer server(Replying("quotes", &log));
  bool nestedRaised = false;
  std::unique_ptr<CurlTransfer> transfer;
  transfer = std::make_unique<CurlTransfer>([&](int) {
    try {
      transfer->Fetch(server.BaseUrl() + "/nested");
    } catch (const Error&) {
      nestedRaised = true;
    }
  });

  EXPECT_EQ(transfer->Fetch(server.BaseUrl() + "/"), "quotes");
  EXPECT_TRUE(nestedRaised);
  EXPECT_EQ(log.All().size(), 1u);
}

TEST_F(CurlTransferTest, IsWhatTheHeadlessPlatformCreates) {
  HttpServer server(Replying("quotes"));
  std::vector<int> states;
  const auto transfer =
      CreateHeadlessPlatform()->CreateTransfer([&states](int state) { states.push_back(state); });

  EXPECT_EQ(transfer->Fetch(server.BaseUrl() + "/"), "quotes");
  EXPECT_THAT(states, ElementsAre(kStateResponseCompleted));
}

}  // namespace
}  // namespace korvane
