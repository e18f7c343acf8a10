#pragma once

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "demo/http_server.h"

namespace korvane::testing_support {

// The one web server the desktop tests let the programs reach, as their
// proxy: every request, whatever its host, is answered here on 127.0.0.1 with
// the reply the test set last (or the one set for its path), and recorded.
class ReplySite {
 public:
  ReplySite()
      : server_([this](const HttpRequest& request) {
          std::lock_guard<std::mutex> lock(mutex_);
          requests_.push_back(request);
          const auto special = byPath_.find(request.path);
          if (special != byPath_.end()) return special->second;
          HttpResponse response;
          response.body = reply_;
          return response;
        }) {}

  void SetReply(std::string body) {
    std::lock_guard<std::mutex> lock(mutex_);
    reply_ = std::move(body);
  }

  void SetResponseFor(const std::string& path, HttpResponse response) {
    std::lock_guard<std::mutex> lock(mutex_);
    byPath_[path] = std::move(response);
  }

  std::vector<HttpRequest> Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

  std::string ProxyUrl() const { return server_.BaseUrl(); }

 private:
  mutable std::mutex mutex_;
  std::string reply_;
  std::map<std::string, HttpResponse> byPath_;
  std::vector<HttpRequest> requests_;
  HttpServer server_;  // last, so that it stops before the rest goes
};

}  // namespace korvane::testing_support
