#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "demo/http_server.h"
#include "platform/glib_platform.h"

namespace korvane::testing_support {

// A quote site on 127.0.0.1 that answers from a script and records every
// request, reached as the proxy of every URL (http_proxy) or directly.
class ScriptedSite {
 public:
  ScriptedSite();

  // Replies are taken in order; when none is left, the fallback answers. A
  // request for a path given its own reply gets that reply, every time.
  void Script(std::vector<HttpResponse> replies);
  void SetFallback(HttpResponse reply);
  void SetReplyFor(const std::string& path, HttpResponse reply);
  std::vector<HttpRequest> Requests() const;
  // The request targets after the quote path's query key: the batches.
  std::vector<std::string> Batches() const;
  std::string ProxyUrl() const { return server_.BaseUrl(); }

 private:
  HttpResponse Answer(const HttpRequest& request);

  mutable std::mutex mutex_;
  std::deque<HttpResponse> replies_;
  HttpResponse fallback_;
  std::map<std::string, HttpResponse> byPath_;
  std::vector<HttpRequest> requests_;
  HttpServer server_;
};

HttpResponse Page(std::string body);

// The real platform with message boxes recorded instead of printed.
class RecordingPlatform : public GLibPlatform {
 public:
  struct Message {
    std::string prompt;
    MessageIcon icon;
  };
  std::vector<Message> messages;

 protected:
  void ShowMessageBox(const std::string& prompt, MessageIcon icon) override {
    messages.push_back({prompt, icon});
  }
};

}  // namespace korvane::testing_support
