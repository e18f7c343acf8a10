#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ports/platform.h"

namespace korvane {

// Stops the transfers made with it from any thread: the request running
// ends at once, as a failed one does, and every later one fails before it
// is sent. A process whose host has gone has nobody to fetch for.
class TransferStop {
 public:
  void Stop();
  bool Stopped() const;

 private:
  friend class CurlTransfer;
  // A transfer's multi handle while its request runs; false when stopped
  // already.
  bool Add(CURLM* running);
  void Remove(CURLM* running);

  mutable std::mutex mutex_;
  std::vector<CURLM*> running_;
  bool stopped_ = false;
};

// A Transfer on one libcurl easy handle, kept for the object's life so that
// the connection to a quote site stays open from one batch to the next.
//
// Only http:// and https:// are fetched, redirects are not followed, and the
// proxy comes from the environment (http_proxy, https_proxy, no_proxy) as
// libcurl reads it. A reply whose status is not 2xx is a failed request,
// unless its body is the proxy's page.
class CurlTransfer final : public Transfer {
 public:
  static constexpr std::size_t kMaxReplyBytes = 16 * 1024 * 1024;
  static constexpr std::chrono::milliseconds kDefaultTimeout =
      std::chrono::seconds(kDefaultTimeoutSeconds);

  explicit CurlTransfer(std::function<void(int state)> onState,
                        std::chrono::milliseconds requestTimeout = kDefaultTimeout,
                        std::shared_ptr<TransferStop> stop = nullptr);
  ~CurlTransfer() override;

  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;

  std::string Fetch(const std::string& url) override;
  bool StillExecuting() const override { return executing_; }
  long ResponseCode() const override { return responseCode_; }
  std::string ResponseInfo() const override { return responseInfo_; }

 private:
  struct Reception;

  static std::size_t OnBodyData(char* data, std::size_t size, std::size_t count, void* context);
  static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* context);
  [[noreturn]] void Fail(long code, std::string text);
  CURLcode Perform();

  std::function<void(int)> onState_;
  std::shared_ptr<TransferStop> stop_;
  CURL* handle_ = nullptr;
  // The one request in flight runs on it, so that another thread can wake
  // it; it also keeps the connection to the site from one fetch to the next.
  CURLM* multi_ = nullptr;
  char errorBuffer_[CURL_ERROR_SIZE] = {};
  bool executing_ = false;
  long responseCode_ = 0;
  std::string responseInfo_;
};

}  // namespace korvane
